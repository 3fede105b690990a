/*
 * Keeps the accepted keys document in a state file, together with the root, revoked keys and HTTP
 * validators that belong to it. Keep writes the text made by KeysStoreText, under a lock and by
 * atomic replacement; Load reads it back through Parse, which checks the signatures again under
 * the stored root. Content that fails a check counts as nothing kept and is logged through
 * ReportOnce.
 */
#include "trust/KeysStore.h"

#include "UpdateManagerLog.h"
#include "common/AtomicFile.h"
#include "common/PathText.h"
#include "common/PrivateFolder.h"
#include "common/QuotedPath.h"
#include "common/SafeFile.h"
#include "trust/LineValue.h"
#include "trust/StateFile.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {
namespace {

// Stores written under another header are reported as an unknown format and count as nothing kept.
const char* const kKeysStoreHeader = "telvora-keys-store-v1";

std::vector<std::string> SplitKeys(const std::string& text)
{
    std::vector<std::string> keys;
    size_t start = 0;
    // "a,b" gives "a" and "b", an empty text gives no keys, and a trailing comma adds no empty
    // key.
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        keys.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

} // namespace

std::string KeysStoreText(const KeptKeys& kept)
{
    // Parse takes these lines in this same order, so both must change together. The document goes
    // last because it may hold line feeds of its own.
    return std::string(kKeysStoreHeader) + "\n" + "etag=" + kept.validators.etag + "\n" + "last_modified=" +
           kept.validators.lastModified + "\n" + "root_threshold=" + std::to_string(kept.root.threshold) + "\n" +
           "root_keys=" + JoinKeys(kept.root.keys) + "\n" + "revoked_keys=" + JoinKeys(kept.revokedKeys) + "\n" +
           kept.text;
}

fs::path KeysStore::DefaultFile() { return StateFilePath("keys-document.txt"); }

KeysStore::KeysStore(fs::path file) : file(std::move(file)) {}

void KeysStore::ReportOnce(const std::string& problem) const
{
    // One flag serves Load and Keep alike, so after the first problem later ones are not logged,
    // even different ones.
    if (reported)
        return;
    reported = true;
    UM_LOG(resources, warning) << "Kept keys document: " << problem << " " << QuotedPath(file)
                               << "; none counts as kept";
}

std::optional<KeptKeys> KeysStore::Load() const
{
    std::string contents;
    std::string problem;
    switch (ReadStateFile(file, kMaxFileSize, contents, problem)) {
    case StateFileRead::Read:
        return Parse(contents);
    case StateFileRead::Missing:
        // Nothing has been kept yet, which is no problem to report.
        return std::nullopt;
    case StateFileRead::NotOurs:
    case StateFileRead::Failed:
        ReportOnce(problem + ":");
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<KeptKeys> KeysStore::Parse(const std::string& contents) const
{
    KeptKeys kept;
    size_t pos = 0;
    std::string header;
    const size_t headerEnd = contents.find('\n');
    // Compares the whole first line, so a longer one that merely starts with the header is refused
    // too.
    if (headerEnd == std::string::npos || contents.compare(0, headerEnd, kKeysStoreHeader) != 0) {
        ReportOnce("unknown format in");
        return std::nullopt;
    }
    pos = headerEnd + 1;
    std::string threshold;
    std::string rootKeys;
    std::string revokedKeys;
    if (!TakeStateLine(contents, pos, "etag", kept.validators.etag) ||
        !TakeStateLine(contents, pos, "last_modified", kept.validators.lastModified) ||
        !TakeStateLine(contents, pos, "root_threshold", threshold) || !TakeStateLine(contents, pos, "root_keys", rootKeys) ||
        !TakeStateLine(contents, pos, "revoked_keys", revokedKeys) ||
        threshold.empty() || threshold.size() > 4 || threshold.find_first_not_of("0123456789") != std::string::npos) {
        ReportOnce("damaged store");
        return std::nullopt;
    }
    // The checks above leave one to four digits, at most 9999, so std::stoul cannot throw and the
    // cast loses nothing.
    kept.root.threshold = static_cast<unsigned>(std::stoul(threshold));
    kept.root.keys = SplitKeys(rootKeys);
    kept.revokedKeys = SplitKeys(revokedKeys);
    // The stored root is the one that vouches for the next document. If this document rotates the
    // root, the stored root must therefore equal the document's own, in key order and threshold.
    kept.text = contents.substr(pos);
    // What is kept was verified when it came; checked again here so that a
    // damaged file is never taken for a document.
    if (!ParseKeysDocument(kept.text, kept.document).Passed() || kept.root.threshold == 0 ||
        kept.root.threshold > kept.root.keys.size() ||
        (kept.document.RotatesRoot() && !(RootAfter(kept.document, kept.root) == kept.root))) {
        ReportOnce("damaged store");
        return std::nullopt;
    }
    // A document that rotated the root was signed by its new root too.
    if (!CheckKeysSignatures(kept.document, kept.root).Passed()) {
        ReportOnce("damaged store");
        return std::nullopt;
    }
    // Expiry is not tested, so an expired document still loads and its version and root stay
    // available to the caller.
    return kept;
}

bool KeysStore::Keep(const KeptKeys& kept)
{
    // `kept.document` must be the parsed form of `kept.text`: its version is compared below, but
    // the text is what gets written. Signatures are not checked here, so the caller verifies
    // first.
    const std::string version = std::to_string(kept.document.version);
    auto fail = [&](const std::string& why) {
        UM_LOG(resources, error) << "Cannot keep the keys document of version " << version << " in "
                                 << QuotedPath(file) << " (" << why << ")";
        return false;
    };
    // A line feed in a validator would start a new line in the store and shift the fields after
    // it.
    if (!IsLineValue(kept.validators.etag) || !IsLineValue(kept.validators.lastModified))
        return fail("a control character in its validators");
    try {
        std::string problem;
        if (!file.is_absolute() || MakePrivateFolder(StateFolderOf(file), problem) != FolderState::Ready)
            return fail(problem.empty() ? "no folder for the store (no home folder)" : problem);

        // The updater and the command line may both take a newer document at once.
        const StateFileLock lock(file);
        // The lock lasts until the end of the block, covering the read, the version comparison and
        // the replacement; otherwise a newer document written in between could be overwritten.
        if (!lock.Held())
            return fail("cannot lock " + Utf8FromPath(lock.Path()));

        std::string contents;
        const StateFileRead read = ReadStateFile(file, kMaxFileSize, contents, problem);
        if (read == StateFileRead::NotOurs)
            return fail("it is not ours");
        // A missing, unreadable or damaged store does not stop the write; it is replaced.
        if (read == StateFileRead::Read) {
            const std::optional<KeptKeys> current = Parse(contents);
            // With version 8 in the file, keeping 7 fails. An equal version is written again,
            // which lets its validators be renewed.
            if (current && current->document.version > kept.document.version)
                return fail("version " + std::to_string(current->document.version) + " is kept by now");
        }
        std::string why;
        if (!ReplaceFileAtomically(file, KeysStoreText(kept), why))
            return fail(why);
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace UpdateManager
} // namespace Telvora
