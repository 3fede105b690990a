/*
 * Holds the POSIX steps for making and checking folders, judged by owner and mode bits.
 * MakeUserFolders follows links with stat, while CheckOwn uses lstat and refuses them. MakeFolder
 * accepts whatever already has the name, so its success says nothing about kind or owner until
 * CheckOwn has run. OnlyTrustedCanChange shares the owner and mode test but lets root be the owner
 * too.
 */
#include "common/PrivateFolder.h"

#include "PrivateFolderSteps.h"

#include "common/QuotedPath.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Telvora {
namespace {

// The error is passed by value, so calls made while the text is built cannot change it.
std::string Failure(const std::string& path, int error)
{
    return QuotedPath(path) + ": " + std::strerror(error);
}

// Owner and mode of something that is to be trusted: the user's or root's,
// and nobody else may write it.
bool TrustedOwnerAndMode(const std::string& path, const struct stat& info, bool rootToo, std::string& problem)
{
    if (info.st_uid != geteuid() && !(rootToo && info.st_uid == 0)) {
        problem = QuotedPath(path) + " belongs to another user";
        return false;
    }
    // Mode 0755 passes and 0775 fails on the group's write bit; being readable by others is no
    // objection.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = QuotedPath(path) + " can be written by other users";
        return false;
    }
    return true;
}

// A folder of our own: the folder itself, never a link, made by this user.
FolderState CheckOwn(const std::string& path, std::string& problem)
{
    struct stat info
    {
    };
    // lstat describes a link itself; stat would describe its target, and the link test below could
    // never match.
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return FolderState::Missing;
        problem = Failure(path, errno);
        return FolderState::Failed;
    }
    if (S_ISLNK(info.st_mode)) {
        problem = QuotedPath(path) + " is a link";
        return FolderState::NotOurs;
    }
    if (!S_ISDIR(info.st_mode)) {
        problem = QuotedPath(path) + " is not a folder";
        return FolderState::NotOurs;
    }
    return TrustedOwnerAndMode(path, info, false, problem) ? FolderState::Ready : FolderState::NotOurs;
}

// Makes `path` when it is missing; what is already there is checked by the caller.
bool MakeFolder(const std::string& path, std::string& problem)
{
    // The mode is given as the folder is made, so there is no moment when others can enter it; the
    // umask can only take bits away.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    problem = Failure(path, errno);
    return false;
}

} // namespace

namespace PrivateFolderSteps {

FolderState MakeUserFolders(const std::string& base, std::string& problem)
{
    if (base.empty() || base[0] != '/') {
        problem = "no absolute folder to start from";
        return FolderState::Failed;
    }
    // Made where missing, followed where links.
    std::string path;
    // For "/home//ann" the paths tried are "/home" and "/home/ann": the empty part between two
    // slashes is skipped.
    size_t start = 1;
    while (start <= base.size()) {
        size_t end = base.find('/', start);
        if (end == std::string::npos)
            end = base.size();
        if (end > start) {
            path += "/" + base.substr(start, end - start);
            struct stat info
            {
            };
            if (stat(path.c_str(), &info) != 0) {
                if (errno != ENOENT) {
                    problem = Failure(path, errno);
                    return FolderState::Failed;
                }
                if (!MakeFolder(path, problem))
                    return FolderState::Failed;
            } else if (!S_ISDIR(info.st_mode)) {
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
    struct stat info
    {
    };
    // stat follows links, so owner and mode are those of the target.
    if (stat(path.c_str(), &info) != 0) {
        problem = Failure(path, errno);
        return false;
    }
    return TrustedOwnerAndMode(path, info, true, problem);
}

} // namespace Telvora
