/*
 * Reads and writes the small JSON file that sits beside an installer and records its size,
 * checksum and, optionally, SHA-256. Both directions open it through SafeFile, waiting as long as
 * the caller allows for another holder to let go. A file still held is reported as FileHeld, apart
 * from other failures, so a caller can tell the two cases apart.
 */
#include "install/ConfirmFile.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "JsonReader.h"
#include "common/PathText.h"
#include "common/SafeFile.h"

namespace Telvora {
namespace UpdateManager {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

void ReadConfirmJson(const fs::path& confirmPath, pt::ptree& tree, std::chrono::milliseconds wait)
{
    SafeFile file;
    file.SetSharingWait(wait);
    switch (file.Open(Utf8FromPath(confirmPath), SafeFile::Access::Read)) {
    case SafeOpenResult::Opened:
        break;
    case SafeOpenResult::Missing:
        throw pt::json_parser_error("cannot open file", Utf8FromPath(confirmPath), 0);
    case SafeOpenResult::NotOurs:
        // A file SafeFile classes as not ours is still read, by path and under the same size
        // limit; WriteConfirmFile refuses such a file.
        ReadJsonFile(confirmPath, tree, kMaxConfirmFileSize);
        return;
    case SafeOpenResult::Failed:
        if (file.Held())
            throw FileHeld(confirmPath, file.Error(), Utf8FromPath(confirmPath) + ": " + file.Problem());
        throw pt::json_parser_error("cannot open file: " + file.Problem(), Utf8FromPath(confirmPath), 0);
    }
    // One byte more than allowed tells a file that is too large from one that fits.
    std::string text(kMaxConfirmFileSize + 1, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        // One read may return fewer bytes than asked for, so the loop goes on from the filled
        // offset until the buffer is full or a read returns 0.
        const int64_t n = file.ReadAt(static_cast<int64_t>(filled), &text[filled],
                                      static_cast<int64_t>(text.size() - filled));
        if (n < 0)
            throw pt::json_parser_error("cannot read file", Utf8FromPath(confirmPath), 0);
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    text.resize(filled);
    ReadJsonText(text, tree, kMaxConfirmFileSize, Utf8FromPath(confirmPath));
}

} // namespace

fs::path ConfirmFilePathOf(const fs::path& installerPath)
{
    fs::path confirm = installerPath;
    // Appends to the file name itself, so "setup.exe" gives "setup.exe.confirm"; the "/" operator
    // would name a child of the installer instead.
    confirm += ".confirm";
    return confirm;
}

ConfirmFileContent ReadConfirmFile(const fs::path& confirmPath, std::chrono::milliseconds wait)
{
    pt::ptree tree;
    ReadConfirmJson(confirmPath, tree, wait);
    ConfirmFileContent content;
    // A size that is absent or not a number becomes 0, and absent checksums become empty, so only
    // a file that cannot be read or parsed throws.
    content.size = tree.get_optional<int64_t>("size").value_or(0);
    content.checksum = tree.get<std::string>("checksum", "");
    content.sha256 = tree.get<std::string>("sha256", "");
    return content;
}

void WriteConfirmFile(const fs::path& confirmPath, const ConfirmFileContent& content, std::chrono::milliseconds wait,
                      bool& touched)
{
    // Tells the caller, even when this throws, whether the file was opened for writing and may
    // have been created or changed.
    touched = false;
    pt::ptree tree;
    tree.put("size", content.size);
    tree.put("checksum", content.checksum);
    // Left out when empty; ReadConfirmFile then returns an empty string for it, so the value
    // survives the round trip.
    if (!content.sha256.empty())
        tree.put("sha256", content.sha256);
    std::ostringstream text;
    pt::write_json(text, tree, true);

    SafeFile confirm;
    confirm.SetSharingWait(wait);
    const SafeOpenResult opened = confirm.Open(Utf8FromPath(confirmPath), SafeFile::Access::ReadWriteCreate);
    if (opened == SafeOpenResult::NotOurs)
        throw std::runtime_error("it is not ours: " + confirm.Problem());
    if (opened == SafeOpenResult::Failed && confirm.Held())
        throw FileHeld(confirmPath, confirm.Error(),
                       "cannot open " + Utf8FromPath(confirmPath) + " for writing: " + confirm.Problem());
    if (opened != SafeOpenResult::Opened)
        throw std::runtime_error("cannot open " + Utf8FromPath(confirmPath) + " for writing" +
                                 (confirm.Problem().empty() ? "" : ": " + confirm.Problem()));
    touched = true;
    const std::string json = text.str();
    // Emptied first, because a shorter text written over a longer one would leave the old tail
    // behind and break the JSON.
    if (!confirm.Truncate(0) || !confirm.Append(json.data(), static_cast<int64_t>(json.size())))
        throw std::runtime_error("cannot write " + Utf8FromPath(confirmPath));
}

} // namespace UpdateManager
} // namespace Telvora
