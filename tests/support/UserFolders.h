#pragma once
// The user's folders that the library asks the platform for (Downloads, the
// desktop) moved into a test's own folder for as long as the object lives, for
// this process and the programs it starts.
//
// POSIX takes them from HOME, so HOME is set (and the XDG_*_HOME variables
// unset, so that no folder or user-dirs file of the real user applies). Windows
// takes them from the shell's per-user folder table in the registry, which
// every process of the user shares: the entries (Downloads, the desktop, the
// local application data) are pointed into the test's folder and put back
// afterwards, and the test programs that use this are run one at a time (a
// ctest resource lock). The folders exist from the start, as the shell hands out
// only folders that exist. The profile (where the library's log goes) is not
// moved on Windows: it is the account's own folder. Nor is the maker's data
// folder, a fixed path there.
#include <boost/filesystem/path.hpp>
#include <map>
#include <memory>
#include <string>

namespace TestSupport {

class ScopedUserFolders
{
public:
    explicit ScopedUserFolders(const boost::filesystem::path& home);
    ~ScopedUserFolders();
    ScopedUserFolders(const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

    boost::filesystem::path Downloads() const { return home / "Downloads"; }
    // The updater's own per-user folders under the moved ones: the folder the
    // installer of `sku` is staged in, and the folder of its state (the record
    // of installed versions).
    boost::filesystem::path Staging(const std::string& sku) const;
    boost::filesystem::path State() const;
    // What stands for the test's folder in a scanner rule's path ("<user>" and
    // the rest, with forward slashes): the user's profile is the test's folder
    // on POSIX, and holds the temporary folder on Windows. Empty when the test's
    // folder is outside the profile.
    std::string UserPlaceholder() const;
    // The update manager's log folder for this process and the programs it starts.
    boost::filesystem::path LogFolder() const;
    // The environment a program started by the test needs to see the same folders.
    std::map<std::string, std::string> ChildEnvironment() const;

private:
    struct Saved;
    boost::filesystem::path home;
    std::unique_ptr<Saved> saved;
};

// Removes what `folder` holds but keeps the folder itself (the Windows shell
// stops handing out a known folder that has gone).
void EmptyFolder(const boost::filesystem::path& folder);

} // namespace TestSupport
