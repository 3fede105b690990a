#pragma once
// The highest version of each product installed on this machine, kept in a
// small text file so that an older release can be refused later.
#include <atomic>
#include <boost/filesystem/path.hpp>
#include <map>
#include <string>

namespace Telvora {
namespace UpdateManager {

class InstalledVersions
{
public:
    // The store's usual place: "installed-versions.txt" in the user's state
    // folder of the updater (GetStateFolder); empty when the user has none.
    // The store's folder is a folder of our own (made private to the user,
    // never a link, nobody else may write it), and a store or lock that
    // belongs to another user is refused, never obeyed.
    static boost::filesystem::path DefaultFile();

    explicit InstalledVersions(boost::filesystem::path file = DefaultFile());
    InstalledVersions(const InstalledVersions&) = delete;
    InstalledVersions& operator=(const InstalledVersions&) = delete;

    const boost::filesystem::path& File() const { return file; }

    // The highest version recorded for `sku`, or "" when none is. A missing,
    // unreadable, oversized or damaged store counts as nothing recorded; that
    // is logged once per store object.
    std::string Read(const std::string& sku) const;

    // Records that `version` of `sku` was installed, keeping a higher version
    // already recorded. The file is replaced atomically (never written through
    // a link). False, with an error record, when the SKU or version cannot be
    // stored or the file cannot be written.
    bool Record(const std::string& sku, const std::string& version);

    // Bigger stores are not read: a real one holds a line per product.
    static constexpr size_t kMaxFileSize = 256 * 1024;

private:
    // SKU to version; empty on any problem, which is logged once.
    // `foreign`, when given, tells that a store is there but is not ours;
    // `unreadable`, when given, why a store that is there could not be read
    // (another program holding it past the limit, for one).
    std::map<std::string, std::string> Load(bool* foreign = nullptr, std::string* unreadable = nullptr) const;
    // Load's steps, in order; each logs what it found wrong (once per store
    // object). Whether the store is a regular file in a folder of our own.
    bool FindStore() const;
    // The whole file, at most kMaxFileSize bytes, into `contents`.
    bool ReadStore(std::string& contents, bool* foreign, std::string* unreadable) const;
    // The versions the text holds, each SKU's highest; empty for a text that
    // is not a store.
    std::map<std::string, std::string> ParseStore(const std::string& contents) const;
    void ReportOnce(const std::string& problem) const;

    boost::filesystem::path file;
    mutable std::atomic<bool> reported{false};
};

} // namespace UpdateManager
} // namespace Telvora
