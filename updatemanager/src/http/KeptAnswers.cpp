/*
 * Stores one answer per SKU as a small text file: a header line, an etag line, a last_modified
 * line, then the body unchanged. Keep writes that layout and Load takes it apart in the same
 * order, so the two must change together. FileOf gives both, and Forget, the path, and its empty
 * result makes each of them stop before touching the disk. The object holds only the folder, so
 * nothing read is cached between calls.
 */
#include "http/KeptAnswers.h"

#include "InstallerFileName.h"
#include "JsonReader.h"
#include "UpdateManagerLog.h"
#include "common/KnownFolders.h"
#include "common/PathText.h"
#include "common/PrivateFolder.h"
#include "common/QuotedPath.h"
#include "common/RemoveFile.h"
#include "trust/LineValue.h"
#include "trust/StateFile.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {
namespace {

const char* const kKeptAnswerHeader = "telvora-kept-answer-v1";
// The header and validator lines around an answer of the largest size taken.
constexpr size_t kMaxFileSize = kMaxResourcesJsonSize + 16 * 1024;

} // namespace

fs::path KeptAnswers::DefaultFolder() { return StateFolderPath(); }

KeptAnswers::KeptAnswers(fs::path folder) : folder(std::move(folder)) {}

fs::path KeptAnswers::FileOf(const std::string& sku) const
{
    const std::string name = "answer-" + sku + ".txt";
    // The SKU becomes part of a path, so the finished name is checked before it is joined to the
    // folder.
    if (folder.empty() || !IsPlainFileName(name))
        return {};
    return folder / PathFromUtf8(name);
}

std::optional<KeptAnswer> KeptAnswers::Load(const std::string& sku) const
{
    const fs::path file = FileOf(sku);
    if (file.empty())
        return std::nullopt;
    std::string contents;
    if (!ReadStateFileOrWarn(file, kMaxFileSize, contents, "Kept answer for " + sku, "the request is not conditional"))
        return std::nullopt;
    KeptAnswer kept;
    size_t pos = contents.find('\n');
    // The header's 22 characters put the first line break at 22, so ++pos starts the etag line at
    // 23. The tests run in file order, each needing the position the previous one left. One
    // validator may be empty, but not both: Keep never writes such a file.
    if (pos == std::string::npos || contents.compare(0, pos, kKeptAnswerHeader) != 0 ||
        !TakeStateLine(contents, ++pos, "etag", kept.validators.etag) ||
        !TakeStateLine(contents, pos, "last_modified", kept.validators.lastModified) || kept.validators.Empty()) {
        UM_LOG(resources, warning) << "Kept answer for " << sku << ": damaged: " << QuotedPath(file)
                                   << "; the request is not conditional";
        return std::nullopt;
    }
    kept.text = contents.substr(pos);
    return kept;
}

bool KeptAnswers::Keep(const std::string& sku, const KeptAnswer& answer) const
{
    const fs::path file = FileOf(sku);
    // Returns before Forget, so an earlier kept answer stays in place.
    if (file.empty() || answer.validators.Empty())
        return false;
    if (!IsLineValue(answer.validators.etag) || !IsLineValue(answer.validators.lastModified) ||
        answer.text.size() > kMaxResourcesJsonSize) {
        // An answer that cannot be stored in this layout also drops the older one.
        Forget(sku);
        return false;
    }
    const std::string contents = std::string(kKeptAnswerHeader) + "\netag=" + answer.validators.etag +
                                 "\nlast_modified=" + answer.validators.lastModified + "\n" + answer.text;
    std::string problem;
    if (!WriteStateFile(file, contents, problem)) {
        UM_LOG(resources, warning) << "Cannot keep the answer for " << sku << " in " << QuotedPath(file) << " ("
                                   << problem << ")";
        return false;
    }
    return true;
}

void KeptAnswers::Forget(const std::string& sku) const
{
    const fs::path file = FileOf(sku);
    std::string problem;
    // Only ever in a folder of our own: through a folder someone else
    // controls, the name could reach another file.
    if (file.empty() || CheckPrivateFolder(StateFolderOf(file), problem) != FolderState::Ready)
        return;
    if (!RemoveFile(file, problem))
        UM_LOG(resources, warning) << "Cannot remove the kept answer " << QuotedPath(file) << " (" << problem << ")";
}

} // namespace UpdateManager
} // namespace Telvora
