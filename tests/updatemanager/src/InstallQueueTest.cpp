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
    EXPECT_EQ(manager->GetProduct("alpha").status, InstallInProgress);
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
    EXPECT_EQ(manager->GetProduct("alpha").status, InstallInProgress);

    TestSupport::WriteFile(release, "");
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Count("complete with status error") == 1; }, true));
    EXPECT_EQ(Lines(record), 1) << "the installer ran once";
}

// The install thread hands a finished installer back through its completion
// queue; until the manager has taken it, the record it points into must stay,
// even when its status already says the run is over and the product is no
// longer asked for.
TEST_F(ManagerTest, ARefreshKeepsARecordWhoseResultWaitsInTheInstallQueue)
{
    const fs::path record = home / "installer-args.txt";
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0)}, manager));
    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    // Run, but not taken back: only the periodic step, never ProcessInstallResults.
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status == InstallComplete; }));
    InstallThread& thread = *CSingleton<InstallThread>::Instance();
    ASSERT_TRUE(InstallTests::WaitUntil([&] { return thread.HasCompletedInstall(); }));

    // The product is no longer tracked: a full refresh would drop its record.
    manager->SetProducts({});
    manager->RefreshAllProducts();
    ASSERT_EQ(manager->GetProducts().count("alpha"), 1u) << "the install queue still points into the record";
    EXPECT_TRUE(log.Has("app", info, "Keeping alpha while its installer is queued or running"));

    manager->ProcessInstallResults();
    EXPECT_TRUE(log.Has("install", info,
                        "Installation of Product alpha (\"" + (Staging("alpha") / "Setup.sh").string() +
                            "\") complete with status install complete"));
    EXPECT_FALSE(thread.HasCompletedInstall());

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
    Installer blocker;
    blocker.SetUrlAndPath("http://host/blocker.sh", queued / "blocker.sh");
    InstallTests::WriteInstallerScript(queued / "blocker.sh",
                                       "touch \"$0.started\"\n" + InstallTests::WaitForFileLines(release.string()));
    std::vector<Installer> waiting(32);
    for (size_t i = 0; i < waiting.size(); ++i)
        waiting[i].SetUrlAndPath("http://host/missing", queued / ("missing" + std::to_string(i)));
    InstallThread& thread = *CSingleton<InstallThread>::Instance();
    ASSERT_TRUE(thread.Submit(&blocker));
    ASSERT_TRUE(InstallTests::WaitUntil([&] { return fs::exists(queued / "blocker.sh.started"); }));
    for (Installer& installer : waiting)
        ASSERT_TRUE(thread.Submit(&installer));

    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    manager->Update();
    EXPECT_EQ(manager->GetProduct("alpha").status, Error);
    EXPECT_TRUE(log.Has("install", error, "Could not queue the installer of Product alpha (alpha): the install queue is full"));
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from installer start to error"), 1);

    // The queue drains, and the manager, which did not submit them, reports them as unknown.
    TestSupport::WriteFile(release, "");
    ASSERT_TRUE(InstallTests::WaitUntil([&] { return waiting.back().GetStatus() != Error; }));
    for (int i = 0; i < 33 && thread.HasCompletedInstall(); ++i)
        manager->ProcessInstallResults();
    manager.reset(); // joins the install thread before the queued installers go
}

} // namespace
} // namespace ManagerTests
