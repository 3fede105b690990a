/*
 * Probes the file system by trying an operation in a temporary folder and turns the outcome into a
 * skip reason, empty when the behaviour is there. Each probe runs inside the initialiser of a
 * function-local static, so later calls return the stored answer.
 */
#include "support/PlatformLimits.h"

#include <boost/filesystem/operations.hpp>

#include "common/SafeFile.h"
#include "support/TempDir.h"

namespace TestSupport {

// Each answer is the system's and does not change during a run: asked once.

std::string SymbolicLinksUnsupported()
{
    static const std::string reason = [] {
        TempDir dir("link-probe");
        WriteFile(dir / "target.txt", "target");
        boost::system::error_code error;
        boost::filesystem::create_symlink(dir / "target.txt", dir / "link.txt", error);
        if (error)
            return "symbolic links cannot be created here (" + error.message() + ")";
        // symlink_status looks at the link itself, where status would follow it. Every return in
        // the lambda must be a std::string for its return type to be deduced.
        if (!boost::filesystem::is_symlink(boost::filesystem::symlink_status(dir / "link.txt", error)))
            return std::string("this system does not show symbolic links as links (Wine opens them as their target)");
        return std::string();
    }();
    return reason;
}

std::string RemovingAnOpenFileUnsupported()
{
    static const std::string reason = [] {
        TempDir dir("remove-probe");
        const boost::filesystem::path path = dir / "open.bin";
        // Opened as the downloader opens the file it writes.
        Telvora::SafeFile file;
        if (file.Open(path.string(), Telvora::SafeFile::Access::ReadWriteCreate) != Telvora::SafeOpenResult::Opened)
            return "the probe file " + path.string() + " cannot be created";
        boost::system::error_code error;
        // `file` must still be in scope here, since the probe is about removing a file that is
        // open.
        boost::filesystem::remove(path, error);
        if (error)
            return "a file open for writing cannot be removed here (" + error.message() + ")";
        // Removal can report success while the name remains, so the name is checked separately.
        if (boost::filesystem::exists(path, error))
            return std::string("a file removed while open keeps its name until it is closed");
        return std::string();
    }();
    return reason;
}

} // namespace TestSupport
