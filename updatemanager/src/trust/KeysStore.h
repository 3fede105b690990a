#pragma once
// The highest valid keys document this user's updater has seen, kept beside
// the store of installed versions so that an older document can be refused
// later and an unchanged one is not fetched again. Together with it: the root
// it was accepted under (the root it rotated to, if it did) and the validators
// of the answer that brought it.
#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "http/HttpValidators.h"
#include "trust/KeysDocument.h"

namespace Telvora {
namespace UpdateManager {

struct KeptKeys
{
    std::string text;      // the document as the server sent it
    KeysDocument document; // parsed from `text`
    RootOfTrust root;      // the root that vouches for the next document
    // Release keys that earlier documents listed and this one does not: their
    // releases are refused as signed by a revoked key.
    std::vector<std::string> revokedKeys;
    HttpValidators validators;
};

class KeysStore
{
public:
    // "keys-document.txt" in the user's state folder of the updater
    // (GetStateFolder); empty when the user has none. Like the store of
    // installed versions, it is obeyed only in a folder of our own and when it
    // is our file.
    static boost::filesystem::path DefaultFile();

    explicit KeysStore(boost::filesystem::path file = DefaultFile());
    KeysStore(const KeysStore&) = delete;
    KeysStore& operator=(const KeysStore&) = delete;

    const boost::filesystem::path& File() const { return file; }

    // The kept document; none when nothing is kept, or when what is there is
    // not ours, unreadable or damaged (logged once per store object).
    std::optional<KeptKeys> Load() const;

    // Keeps `kept` in place of the kept document, unless a document of a
    // higher version is kept by now (another process took it meanwhile). The
    // file is replaced atomically. False, with an error record, when it is not
    // written.
    bool Keep(const KeptKeys& kept);

    static constexpr size_t kMaxFileSize = 256 * 1024;

private:
    std::optional<KeptKeys> Parse(const std::string& contents) const;
    void ReportOnce(const std::string& problem) const;

    boost::filesystem::path file;
    mutable bool reported = false;
};

// The store's text for `kept`: a header line, the validators, the root and the
// revoked keys one per line, then the document.
std::string KeysStoreText(const KeptKeys& kept);

} // namespace UpdateManager
} // namespace Telvora
