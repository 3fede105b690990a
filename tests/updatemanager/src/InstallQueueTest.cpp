// One install at a time per product: while its installer is queued or running,
// the record and its files belong to the install thread.
#include "ManagerFixture.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <vector>

#include "common/Singleton.h"
#include "install/InstallThread.h"
#include "updatemanager/src/install/InstallerScripts.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;
using boost::log::trivial::info;
using boost::log::trivial::warning;

namespace ManagerTests {
namespace {

int Lines(const fs::path& file)
{
    const std::string text = fs::exists(file) ? TestSupport::ReadFile(file) : "";
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ManagerTest, NothingTouchesARecordWhileItsInstallerRuns)
{
    const fs::path record = home / "installer-args.txt";
    const fs::path release = home / "release";
    // Fails, so that every command would be allowed again afterwards; waits for
    // the test to let it end.
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller(
        {"alpha", "2.0.0.0", "Setup.sh",
         TestSupport::ScriptInstaller("#!/bin/sh\necho run >> '" + record.string() + "'\n" +
                                      InstallTests::WaitForFileLines(release.string()) + "\nexit 1\n")},
        manager));
    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    manager->Update();
    ASSERT_TRUE(InstallTests::WaitUntil([&] { return fs::exists(record); }));

    // A refresh (as the window makes before a click on "Launch Installer") keeps
    // the status, and a second install, a download and a discard are refused.
    manager->RefreshProduct("alpha");
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(manager->LaunchInstall("alpha", false));
    EXPECT_TRUE(log.Has("download", warning,
                        "Attempt to launch installer for Product alpha (alpha) but it is already queued or running."));
    EXPECT_FALSE(manager->LaunchDownload("alpha", true));
    EXPECT_FALSE(manager->DiscardInstaller("alpha"));
    EXPECT_TRUE(fs::exists(Staging("alpha") / "Setup.sh"));
    EXPECT_TRUE(fs::exists(Staging("alpha") / "Setup.sh.confirm"));

    // A release that is gone from the server does not free the record meanwhile.
    fs::remove(webRoot.Path() / "api/resources/soft/alpha/windows/latest");
    manager->RefreshAllProducts();
    ASSERT_EQ(manager->GetProducts().count("alpha"), 1u);
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallInProgress);

    TestSupport::WriteFile(release, "");
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Count("complete with status error") == 1; }, true));
    EXPECT_EQ(Lines(record), 1) << "the installer ran once";
}

// The install thread hands a finished install back through the manager's
// outbox; until the manager has taken the result, the record it belongs to
// must stay, even when its status already says the run is over and the
// product is no longer asked for.
TEST_F(ManagerTest, ARefreshKeepsARecordWhoseResultWaitsInTheInstallQueue)
{
    const fs::path record = home / "installer-args.txt";
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0)}, manager));
    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    // Run, but not taken back: only the periodic step, never ProcessInstallResults.
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status == ProductStatus::InstallComplete; }));

    // The product is no longer tracked: a full refresh would drop its record.
    manager->SetProducts({});
    manager->RefreshAllProducts();
    ASSERT_EQ(manager->GetProducts().count("alpha"), 1u) << "the install's result still waits to be processed";
    EXPECT_TRUE(log.Has("app", info, "Keeping alpha while its installer is queued or running"));

    manager->ProcessInstallResults();
    EXPECT_TRUE(log.Has("install", info,
                        "Installation of Product alpha (\"" + (Staging("alpha") / "Setup.sh").string() +
                            "\") complete with status install complete"));
    manager->ProcessInstallResults();
    EXPECT_EQ(log.Count("complete with status install complete"), 1u) << "one result, taken once";

    // Once its result is taken, nothing holds the record any more.
    manager->RefreshAllProducts();
    EXPECT_EQ(manager->GetProducts().count("alpha"), 0u);
}

TEST_F(ManagerTest, AFullInstallQueueFailsTheInstall)
{
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", "#!/bin/sh\nexit 0\n"}, manager));

    // Another user of the install thread keeps it busy and fills its queue.
    const fs::path queued = home / "queued";
    const fs::path release = home / "release";
    InstallJob blocker;
    blocker.installerPath = queued / "blocker.sh";
    InstallTests::WriteInstallerScript(queued / "blocker.sh",
                                       "touch '" + (queued / "blocker.sh.started").string() + "'\n" +
                                           InstallTests::WaitForFileLines(release.string()));
    const auto otherResults = std::make_shared<InstallOutbox>();
    InstallThread& thread = *CSingleton<InstallThread>::Instance();
    ASSERT_TRUE(thread.Submit(blocker, 1000, otherResults));
    ASSERT_TRUE(InstallTests::WaitUntil([&] { return fs::exists(queued / "blocker.sh.started"); }));
    for (uint64_t i = 0; i < InstallThread::kQueueLimit; ++i) {
        InstallJob missing;
        missing.installerPath = queued / ("missing" + std::to_string(i));
        ASSERT_TRUE(thread.Submit(missing, 1001 + i, otherResults));
    }

    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    manager->Update();
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::Error);
    EXPECT_TRUE(log.Has("install", error, "Could not queue the installer of Product alpha (alpha): the install queue is full"));
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from installer start to error"), 1);

    // The queue drains into the other user's outbox; the manager, which did
    // not submit those jobs, never sees their results.
    TestSupport::WriteFile(release, "");
    size_t results = 0;
    ASSERT_TRUE(InstallTests::WaitUntil([&] {
        InstallResult result;
        while (otherResults->Take(result))
            ++results;
        return results == InstallThread::kQueueLimit + 1;
    }));
    manager->ProcessInstallResults();
    EXPECT_EQ(CountRecords("Installation of "), 0);
    EXPECT_EQ(CountRecords("to process completed installer"), 0);
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::Error);
}

} // namespace
} // namespace ManagerTests
