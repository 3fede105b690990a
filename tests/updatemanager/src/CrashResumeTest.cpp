// A process killed in the middle of a download: the next start resumes the
// partial file from its size and never takes it for a complete installer.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <csignal>

#include "ManagerFixture.h"
#include "support/Process.h"

namespace ManagerTests {
namespace {

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;

// The multiplier alone repeats every 256 bytes; the quotient moves the pattern on by one every
// 4093 bytes, so a piece written at a wrong offset is likelier to show in the comparison. Byte
// 4093 is (53209 + 1) & 0xff = 218, not 217.
std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 4093) & 0xff);
    return bytes;
}

TEST_F(ManagerTest, DownloadKilledMidwayResumesFromThePartialFile)
{
    Release release{"alpha", "2.0.0.0", "Setup.exe", PatternBytes(3 * 1024 * 1024 + 77)};
    release.folder = "medium";
    Publish(release);
    const TestSupport::ProcessResult killed = TestSupport::RunProcess(
        {std::string(TEST_PROBE_DIR) + "/download_kill_probe", server->BaseUrl(), "alpha", "300000"},
        {{"HOME", home.Str()}}, std::chrono::seconds(90));
    // Death by SIGKILL runs no destructors, so what is on disk is what the download had written so
    // far.
    ASSERT_EQ(killed.signal, SIGKILL) << "exit " << killed.exitCode << "\n" << killed.errors;

    const fs::path installer = Staging("alpha") / "Setup.exe";
    ASSERT_TRUE(fs::exists(installer));
    const uintmax_t partial = fs::file_size(installer);
    // Both bounds matter: an empty file could not tell a resume from a fresh start, and a full one
    // would leave nothing to resume.
    ASSERT_GT(partial, 0u);
    ASSERT_LT(partial, release.content.size());
    EXPECT_FALSE(fs::exists(installer.string() + ".confirm")) << "a confirm file beside an incomplete installer";

    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadPaused);
    EXPECT_EQ(manager->GetProduct("alpha").downloadedSize, static_cast<int64_t>(partial));

    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] {
        const ProductStatus status = manager->GetProduct("alpha").status;
        // Checked on every turn of the pump; EXPECT records a failure and goes on, while ASSERT
        // cannot be used in a lambda that returns a value.
        EXPECT_FALSE(status == ProductStatus::DownloadInProgress && fs::exists(installer.string() + ".confirm"));
        return status != ProductStatus::DownloadInProgress;
    }));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(TestSupport::ReadFile(installer), release.content);
    // Equal content would also come from a full second download; only the request's open range,
    // "bytes=1000-" for a partial file of 1000 bytes, proves the resume.
    EXPECT_TRUE(server->AccessLogHas("\"bytes=" + std::to_string(partial) + "-\"")) << server->AccessLog();
}

} // namespace
} // namespace ManagerTests
