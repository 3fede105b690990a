/*
 * Holds the Windows steps for making and checking folders, judged by file attributes and
 * TrustedPath. MakeUserFolders makes what is missing in the base and follows junctions, while
 * CheckOwn refuses a reparse point before it asks TrustedPath. MakeFolder takes an existing name
 * as success, so CheckOwn has to run afterwards to tell what is there. Error codes go into the
 * problem text as plain numbers.
 */
#include "common/PrivateFolder.h"

#include "PrivateFolderSteps.h"

#include "common/win/AccessControl.h"
#include "common/QuotedPath.h"
#include "common/win/WidePath.h"

#include <windows.h>

namespace Telvora {
namespace {

std::string Failure(const std::string& path, DWORD error)
{
    return QuotedPath(path) + ": error " + std::to_string(error);
}

// The second code is what Windows reports when a parent folder is missing too.
bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A folder of our own: the folder itself (no symbolic link or junction), the
// user's, and nobody else may change it.
FolderState CheckOwn(const std::string& path, std::string& problem)
{
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Saved at once, because later calls may replace the thread's last error.
        const DWORD error = GetLastError();
        if (Missing(error))
            return FolderState::Missing;
        problem = Failure(path, error);
        return FolderState::Failed;
    }
    // A junction has the directory attribute as well, so the folder test below would let it pass.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = QuotedPath(path) + " is a link";
        return FolderState::NotOurs;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        problem = QuotedPath(path) + " is not a folder";
        return FolderState::NotOurs;
    }
    // The reason is kept apart so that the path can be put before it.
    std::string why;
    if (!TrustedPath(WidePath(path), true, why)) {
        problem = QuotedPath(path) + ": " + why;
        return FolderState::NotOurs;
    }
    return FolderState::Ready;
}

bool MakeFolder(const std::string& path, std::string& problem)
{
    // Without security attributes the folder takes its access rights from its parent; whether
    // these will do is left to TrustedPath in CheckOwn.
    if (CreateDirectoryW(WidePath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    problem = Failure(path, GetLastError());
    return false;
}

// Where the folders of a path begin: after "C:\" or after "\\server\share\".
size_t FirstFolder(const std::string& path)
{
    // "C:\Users" gives 3, while "C:Users", which depends on the drive's current folder, ends at
    // npos.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return 3;
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        size_t server = path.find_first_of("\\/", 2);
        if (server == std::string::npos)
            return std::string::npos;
        // In "\\srv\data\x" the separators after the two names are at 5 and 10, so the folders
        // begin at 11; without the second separator the result is npos.
        size_t share = path.find_first_of("\\/", server + 1);
        return share == std::string::npos ? std::string::npos : share + 1;
    }
    return std::string::npos;
}

} // namespace

namespace PrivateFolderSteps {

FolderState MakeUserFolders(const std::string& base, std::string& problem)
{
    size_t start = FirstFolder(base);
    if (start == std::string::npos) {
        problem = "no absolute folder to start from";
        return FolderState::Failed;
    }
    // Made where missing; a junction there (a folder moved to another drive)
    // is followed.
    while (start < base.size()) {
        size_t end = base.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = base.size();
        if (end > start) {
            // Each path keeps the root in front: "C:\Users\Ann" gives "C:\Users", then the whole.
            const std::string path = base.substr(0, end);
            const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                const DWORD error = GetLastError();
                if (!Missing(error)) {
                    problem = Failure(path, error);
                    return FolderState::Failed;
                }
                if (!MakeFolder(path, problem))
                    return FolderState::Failed;
            } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                problem = QuotedPath(path) + " is not a folder";
                return FolderState::Failed;
            }
        }
        start = end + 1;
    }
    return FolderState::Ready;
}

bool MakeOwnFolder(const std::string& path, std::string& problem) { return MakeFolder(path, problem); }

FolderState CheckOwnFolder(const std::string& path, std::string& problem) { return CheckOwn(path, problem); }

} // namespace PrivateFolderSteps

bool OnlyTrustedCanChange(const std::string& path, std::string& problem)
{
    std::string why;
    if (!TrustedPath(WidePath(path), false, why)) {
        problem = QuotedPath(path) + ": " + why;
        return false;
    }
    return true;
}

} // namespace Telvora
