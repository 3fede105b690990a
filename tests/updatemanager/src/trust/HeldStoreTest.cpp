// The store of installed versions while another program holds it without
// sharing it, as a virus scanner does: played by hold_file_probe, whose share
// modes only Windows has.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <string>

#include "common/SharingRetry.h"
#include "support/BackgroundProcess.h"
#include "support/LogCapture.h"
#include "support/ScopedSharingLimit.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "trust/InstalledVersions.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Telvora::UpdateManager;
using TestSupport::TempDir;
namespace fs = boost::filesystem;
using TestSupport::ScopedSharingLimit;

namespace {

// The probe holding `file` for `milliseconds`, once it has it (ended, if it
// still runs, on destruction).
struct Holder
{
    Holder(const fs::path& file, int milliseconds, const fs::path& marker)
        : marker(marker),
          process({std::string(TEST_PROBE_DIR) + "/hold_file_probe.exe", file.string(), std::to_string(milliseconds),
                   marker.string()},
                  {})
    {
    }
    bool Holds() const
    {
        return TestSupport::WaitUntil([&] { return fs::exists(marker); }, std::chrono::seconds(60));
    }
    fs::path marker;
    TestSupport::BackgroundProcess process;
};

} // namespace

// Held for a moment, the store is read and replaced once the holder lets go;
// held past the limit, recording fails naming the store and the system's
// error (rather than replace a store it could not read), the store keeps what
// it had, and a later record succeeds.
TEST(HeldStore, RecordWaitsForTheHolderAndGivesUpPastTheLimit)
{
#ifndef _WIN32
    std::printf("case not run here: only Windows has share modes that keep others out of a file\n");
#else
    TempDir folder{"held-store"};
    const fs::path state = folder / "state";
    fs::create_directories(state);
    const fs::path file = state / "installed-versions.txt";
    InstalledVersions store(file);
    ASSERT_TRUE(store.Record("PHOTO-PRO", "1.0.0"));
    {
        const Holder holder(file, 1500, folder / "first.held");
        ASSERT_TRUE(holder.Holds());
        EXPECT_TRUE(store.Record("PHOTO-PRO", "2.0.0"));
    }
    EXPECT_EQ(InstalledVersions(file).Read("PHOTO-PRO"), "2.0.0");
    {
        const ScopedSharingLimit limit(std::chrono::milliseconds(300));
        const Holder holder(file, 60000, folder / "second.held");
        ASSERT_TRUE(holder.Holds());
        TestSupport::LogCapture log;
        EXPECT_FALSE(store.Record("PHOTO-PRO", "3.0.0"));
        EXPECT_TRUE(log.Contains("Installed versions: cannot record PHOTO-PRO 3.0.0 in \"" + file.string() +
                                 "\" (it cannot be read: held by another program for "))
            << log.Text();
        EXPECT_TRUE(log.Contains(Telvora::SystemErrorText(ERROR_SHARING_VIOLATION))) << log.Text();
    }
    EXPECT_EQ(InstalledVersions(file).Read("PHOTO-PRO"), "2.0.0");
    EXPECT_TRUE(store.Record("PHOTO-PRO", "3.0.0"));
    EXPECT_EQ(InstalledVersions(file).Read("PHOTO-PRO"), "3.0.0");
#endif
}
