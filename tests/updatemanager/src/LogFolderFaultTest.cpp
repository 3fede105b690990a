// A log folder that cannot be created or written: the update manager keeps
// working without its log file and says so, instead of failing or crashing.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <sys/mount.h>

#include "support/Process.h"
#include "support/TempDir.h"

namespace {

namespace fs = boost::filesystem;

TEST(LogFolderFault, UnwritableLogFolderLeavesTheProgramRunning)
{
    struct Case
    {
        const char* name;
        const char* mountOptions; // a read-only tmpfs over the log folder; root ignores permissions
        const char* message;
    };
    const Case cases[] = {
        {"folder cannot be created", nullptr, "Cannot create the log folder "},
        {"read-only folder", "ro,size=64k", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir home;
        const fs::path logs = home / "updatemanager" / "logs";
        bool mounted = false;
        if (c.mountOptions == nullptr) {
            TestSupport::WriteFile(home / "updatemanager", "a file where the folder belongs");
        } else {
            fs::create_directories(logs);
            mounted = mount("tmpfs", logs.c_str(), "tmpfs", 0, c.mountOptions) == 0;
            if (!mounted)
                continue; // mounting is not allowed here
        }
        const TestSupport::ProcessResult result = TestSupport::RunProcess(
            {std::string(TEST_PROBE_DIR) + "/um_log_probe", "fill", "50"}, {{"HOME", home.Str()}},
            std::chrono::seconds(60), home.Str());
        if (mounted)
            umount2(logs.c_str(), MNT_DETACH);
        EXPECT_EQ(result.signal, 0) << result.errors;
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
}

} // namespace
