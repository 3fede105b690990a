// A verified download whose confirm file another program holds: the periodic
// step (the message thread) waits for it turn by turn, and gives up past the
// limit. POSIX shows a held file as a running program's (ETXTBSY): the confirm
// path is made one while the download runs.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <cerrno>

#include "common/PathText.h"
#include "common/SharingRetry.h"
#include "support/posix/BusyProgram.h"
#include "support/WaitUntil.h"
#include "support/ScopedSharingLimit.h"

namespace fs = boost::filesystem;
using TestSupport::ScopedSharingLimit;
using namespace Telvora::UpdateManager;
using Telvora::QuotedPath;

namespace ManagerTests {
namespace {

class HeldConfirmTest : public ManagerTest
{
protected:
    // Starts the download of a slow release and, once its file is there,
    // makes its confirm path a running program for the rest of the test.
    std::unique_ptr<TestSupport::BusyProgram> DownloadWhileConfirmIsHeld(UpdateManager& manager)
    {
        Release release("held", "2.0.0", "held-setup.bin", std::string(48 * 1024, 'h'));
        release.folder = "slow";
        Publish(release);
        manager.SetProducts({"held"});
        manager.RefreshProduct("held");
        EXPECT_TRUE(manager.LaunchDownload("held", true));
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return fs::exists(installer); }, std::chrono::seconds(30)));
        auto holder = std::make_unique<TestSupport::BusyProgram>(confirm, 60);
        EXPECT_TRUE(holder->Started());
        return holder;
    }

    const fs::path installer = Staging("held") / "held-setup.bin";
    const fs::path confirm = Staging("held") / "held-setup.bin.confirm";
};

TEST_F(HeldConfirmTest, StepWaitsForTheHolderThenConfirms)
{
    auto manager = MakeManager();
    auto holder = DownloadWhileConfirmIsHeld(*manager);
    ASSERT_TRUE(holder->Started());
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Contains("waiting for it"); })) << log.Text();
    EXPECT_TRUE(log.Contains(QuotedPath(confirm) + " is held by another program (" +
                             Telvora::SystemErrorText(ETXTBSY) + "); waiting for it"))
        << log.Text();
    // Still downloading as far as anybody can tell, and nothing confirmed.
    EXPECT_EQ(manager->GetProduct("held").status, ProductStatus::DownloadInProgress);
    ASSERT_TRUE(holder->End());
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("held").status == ProductStatus::InstallerAvailable; }))
        << log.Text();
    EXPECT_EQ(CountRecords("Could not write the confirm file"), 0) << log.Text();
}

TEST_F(HeldConfirmTest, StepGivesUpPastTheLimitAndTheNextDownloadConfirms)
{
    const ScopedSharingLimit limit(std::chrono::milliseconds(500));
    auto manager = MakeManager();
    auto holder = DownloadWhileConfirmIsHeld(*manager);
    ASSERT_TRUE(holder->Started());
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("held").status == ProductStatus::DownloadFailed; }))
        << log.Text();
    EXPECT_TRUE(log.Contains("Gave up waiting for " + QuotedPath(confirm) + " after ")) << log.Text();
    EXPECT_TRUE(log.Contains(": it is held by another program (" + Telvora::SystemErrorText(ETXTBSY) + ")"))
        << log.Text();
    EXPECT_TRUE(log.Contains("Could not write the confirm file " + QuotedPath(confirm))) << log.Text();

    ASSERT_TRUE(holder->End());
    ASSERT_TRUE(manager->LaunchDownload("held", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("held").status == ProductStatus::InstallerAvailable; }))
        << log.Text();
}

} // namespace
} // namespace ManagerTests
