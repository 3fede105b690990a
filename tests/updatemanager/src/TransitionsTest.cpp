// Downloads and installs driven through the update manager's commands and its
// periodic step, against a real web server.
#include "ManagerFixture.h"
#include "support/WaitUntil.h"

#include <boost/filesystem/operations.hpp>
#include <thread>

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::info;
using boost::log::trivial::warning;

namespace ManagerTests {
namespace {

// Builds a shell script of exactly `size` bytes. The head is 17 bytes, and each padding line names
// the offset it starts at: "# padding 17" fills bytes 17 to 29, the next line is "# padding 30".
// Since the text differs along the file, a chunk written twice or at the wrong offset shows up
// when a test compares the whole content.
std::string Payload(size_t size)
{
    std::string content = "#!/bin/sh\nexit 0\n";
    while (content.size() < size)
        content += "# padding " + std::to_string(content.size()) + "\n";
    // The loop stops at or past `size`, so this only cuts, and '#' is never used as filler. A cut
    // padding line still starts with '#' and stays a comment. A size below 17 would cut into the
    // script itself.
    content.resize(size, '#');
    return content;
}

// Counts the log lines that hold a GET for exactly `path` and, later in the same line, `range` in
// quotes. The callers pass "-" for a request without a range and "bytes=5000-" for a resumed one,
// so the count tells a fresh download from a resume.
int CountRequests(const std::string& accessLog, const std::string& path, const std::string& range)
{
    int count = 0;
    size_t pos = 0;
    // The space after the path ends the match there: "/downloads/Setup.sh" does not also count a
    // request for "/downloads/Setup.sh.confirm".
    const std::string request = "GET " + path + " ";
    while ((pos = accessLog.find(request, pos)) != std::string::npos) {
        // If the last line has no line break, `end` is npos: substr then takes the rest of the
        // log, and the next find starts at npos and ends the loop.
        const size_t end = accessLog.find('\n', pos);
        const std::string line = accessLog.substr(pos, end - pos);
        if (line.find("\"" + range + "\"") != std::string::npos)
            ++count;
        pos = end;
    }
    return count;
}

// Follows one download from launch to a waiting installer and checks each trace it leaves: status,
// file, confirm file, events, log record and the server's access log.
TEST_F(ManagerTest, VerifiedDownloadThroughUpdate)
{
    const std::string content = Payload(50000);
    Publish({"alpha", "2.0.0.0", "Setup.sh", content});
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    // Listening starts after the refresh, so whatever the refresh raises cannot add to the single
    // change expected below.
    events.Listen(*manager);

    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    EXPECT_TRUE(log.Has("download", info, "Launch download for Product alpha (alpha)"));
    // The status has to switch within LaunchDownload itself, before any step runs. The pump below
    // waits for the status to leave DownloadInProgress and would otherwise end at once.
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadInProgress);
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));

    const ProductSnapshot product = manager->GetProduct("alpha");
    EXPECT_EQ(product.status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(TestSupport::ReadFile(Staging("alpha") / "Setup.sh"), content);
    // The confirm file stands beside the installer under its name plus ".confirm" and holds the
    // size as a quoted string, here the 50000 bytes asked of Payload.
    EXPECT_NE(TestSupport::ReadFile(product.installerPath.string() + ".confirm").find("\"size\": \"50000\""),
              std::string::npos);
    int completions = 0;
    // Progress is a fraction from 0 to 1. Exactly one event may be marked complete, and it has to
    // be the last one, so a listener can take it as the end of the download.
    for (const DownloadProgressEvent& event : events.progress) {
        EXPECT_EQ(event.sku, "alpha");
        if (event.complete) {
            ++completions;
            EXPECT_EQ(event.progress, 1.0) << "a fraction at the end as during the download";
        } else {
            EXPECT_GE(event.progress, 0.0);
            EXPECT_LE(event.progress, 1.0);
        }
    }
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(events.progress.back().complete);
    EXPECT_EQ(events.changed, std::vector<std::string>{"alpha"});
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from download in progress to installer available"), 1);
    // One request without a range: the file came in a single pass, with no retry or resume behind
    // the success.
    EXPECT_EQ(CountRequests(server->AccessLog(), "/downloads/Setup.sh", "-"), 1) << server->AccessLog();

    // Statuses that wait for the caller do not change by themselves.
    events.Clear();
    manager->Update();
    EXPECT_TRUE(events.changed.empty());
    EXPECT_FALSE(manager->LaunchInstall("nothing", true));
}

TEST_F(ManagerTest, FailedDownloadIsLoggedAsSwitchingToError)
{
    Release release{"alpha", "2.0.0.0", "Setup.sh", Payload(3000)};
    // Not the checksum of the payload, so the file arrives whole and is refused only when it is
    // checked.
    release.checksum = "0123456789abcdef0123456789abcdef";
    Publish(release);
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
    // The log words the status DownloadFailed as "<error>"; the record has to appear once, however
    // many steps the pump ran.
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from download in progress to <error>"), 1);
    EXPECT_FALSE(fs::exists(manager->GetProduct("alpha").installerPath.string() + ".confirm"));

    // A whole file that failed its check is not kept, and the next launch is
    // a fresh request, no resume.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Staging("alpha") / "Setup.sh")));
    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));
    // The log covers both launches, so two requests without a range are expected. Had the refused
    // file been kept, the second launch could have asked for a range and the count would stay at
    // 1.
    EXPECT_EQ(CountRequests(server->AccessLog(), "/downloads/Setup.sh", "-"), 2) << server->AccessLog();
}

// An unforced launch is refused for a product that is up to date and for an unknown one, each with
// its own log record; a forced launch goes ahead and ignores what is already in the staging
// folder.
TEST_F(ManagerTest, LaunchDownloadRespectsTheStatusUnlessForced)
{
    const std::string content = Payload(20000);
    Publish({"alpha", "2.0.0.0", "Setup.sh", content});
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->SetInstalledVersion("alpha", "2.0");
    ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::UpToDate);

    EXPECT_FALSE(manager->LaunchDownload("alpha", false));
    EXPECT_TRUE(log.Has("download", warning,
                        "Attempt to launch download for Product alpha (alpha) but status is up-to-date"));
    EXPECT_FALSE(manager->LaunchDownload("nothing", false));
    EXPECT_TRUE(log.Has("download", boost::log::trivial::error,
                        "Could not find product info for nothing while launching download"));

    // Forced: the stale files go and the download starts from the beginning.
    TestSupport::WriteFile(Staging("alpha") / "Setup.sh", "stale");
    // The confirm file agrees with the five bytes of "stale", so the pair looks like a finished
    // download. The request without a range below shows that neither reuse nor a resume from byte
    // 5 took place.
    TestSupport::WriteFile(Staging("alpha") / "Setup.sh.confirm", "{\"size\": \"5\"}");
    ASSERT_TRUE(manager->LaunchDownload("alpha", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(TestSupport::ReadFile(Staging("alpha") / "Setup.sh"), content);
    EXPECT_EQ(CountRequests(server->AccessLog(), "/downloads/Setup.sh", "-"), 1) << server->AccessLog();
}

TEST_F(ManagerTest, PartialFileIsResumedFromItsSize)
{
    const std::string content = Payload(30000);
    Publish({"alpha", "2.0.0.0", "Setup.sh", content});
    // A true prefix of the content and no confirm file: this is what an interrupted download
    // leaves. The bytes must be the real ones, because the resumed part is added after them and
    // the whole is compared with `content`.
    TestSupport::WriteFile(Staging("alpha") / "Setup.sh", content.substr(0, 5000));
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    // The refresh finds the partial file by itself; no download was launched by this manager
    // before.
    ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadPaused);
    EXPECT_EQ(manager->GetProduct("alpha").downloadedSize, 5000);

    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
    EXPECT_EQ(TestSupport::ReadFile(Staging("alpha") / "Setup.sh"), content);
    // Bytes 0 to 4999 are on disk, so the request has to start at offset 5000.
    EXPECT_EQ(CountRequests(server->AccessLog(), "/downloads/Setup.sh", "bytes=5000-"), 1) << server->AccessLog();
}

TEST_F(ManagerTest, StoppedDownloadPausesAndANewUrlWaitsForIt)
{
    const std::string content = Payload(400000);
    Release release{"alpha", "2.0.0.0", "Setup.sh", content};
    // The download must still be running while a second release is published and refreshed and the
    // stop is sent; if it finished earlier, the status checks below would fail.
    release.folder = "slow";
    Publish(release);
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    const std::string oldUrl = manager->GetProduct("alpha").installerUrl;
    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    // The status is already DownloadInProgress when LaunchDownload returns, so it does not show
    // that the transfer has begun; IsDownloading is awaited for that.
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->IsDownloading("alpha"); }));

    // A newer release announced during the download: the download keeps its URL.
    Release newer = release;
    newer.version = "3.0.0.0";
    newer.fileName = "Setup3.sh";
    Publish(newer);
    manager->RefreshProduct("alpha");
    EXPECT_EQ(manager->GetProduct("alpha").installerUrl, oldUrl);
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadInProgress);

    ASSERT_TRUE(manager->StopDownload("alpha", true));
    EXPECT_TRUE(log.Has("download", info, "Stop download for Product alpha (alpha)"));
    // One step, without pumping, has to be enough after this stop for the status to become paused.
    manager->Update();
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadPaused);
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from download in progress to download paused"), 1);
    // Fewer bytes than the whole file show that the download was cut short and did not just finish
    // before the stop.
    EXPECT_LT(fs::file_size(Staging("alpha") / "Setup.sh"), content.size());
}

// Unlike a running download, which keeps its URL, an installer that is only waiting gives way to
// the newer release at the next refresh. The expected path changes to Setup3.sh, which has not
// been fetched, so the product goes back to UpdateNeeded.
TEST_F(ManagerTest, NewUrlWhileInstallerAvailableMovesTheInstaller)
{
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", Payload(2000)}, manager));

    const std::string newUrl = Publish({"alpha", "3.0.0.0", "Setup3.sh", Payload(2500)});
    manager->RefreshProduct("alpha");
    EXPECT_EQ(manager->GetProduct("alpha").installerUrl, newUrl);
    EXPECT_EQ(manager->GetProduct("alpha").installerPath, Staging("alpha") / "Setup3.sh");
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::UpdateNeeded);
}

TEST_F(ManagerTest, SilentInstallThroughTheInstallThread)
{
    const fs::path record = home / "installer-args.txt";
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0)}, manager));

    events.Listen(*manager);
    manager->ProcessInstallResults(); // nothing finished: nothing logged, nothing raised
    EXPECT_TRUE(events.changed.empty());

    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    EXPECT_TRUE(log.Has("download", info, "Launch installer for Product alpha (alpha)"));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerStart);
    // This pump leaves the finished install unprocessed, so InstallComplete is still there for the
    // checks below until ProcessInstallResults is called.
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status == ProductStatus::InstallComplete; }));
    EXPECT_EQ(TestSupport::ReadFile(record), "[/SILENT]\n");
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from installer start to install in progress"), 1);

    // Install complete is announced again on every step until it is processed.
    events.Clear();
    manager->Update();
    manager->Update();
    // Two steps, two events: a listener has to expect the same completed install more than once.
    EXPECT_EQ(events.changed, (std::vector<std::string>{"alpha", "alpha"}));

    events.Clear();
    manager->ProcessInstallResults();
    EXPECT_TRUE(log.Has("install", info,
                        "Installation of Product alpha (\"" + (Staging("alpha") / "Setup.sh").string() +
                            "\") complete with status install complete"));
    EXPECT_EQ(events.changed, std::vector<std::string>{"alpha"});
    EXPECT_EQ(events.listChanges, 1) << "the product is refreshed after the event";
}

// Every way an install starts builds the same job from the manager's
// settings. With a publisher pinned, the script installer, which carries no
// Authenticode signature (and outside Windows none can be checked), is refused
// without being started, with one record naming the reason; with none it runs,
// silently or not as the entry point asks.
TEST_F(ManagerTest, EveryInstallEntryPointTakesThePinnedPublisher)
{
    struct Case
    {
        const char* entry;
        // ASSERT_TRUE inside these functions returns only from the function, not from the test;
        // the ASSERT_EQ on InstallerStart after the call is what stops the test when a launch was
        // refused.
        std::function<void(UpdateManager&)> start;
        const char* arguments; // what the installer records when it runs: its arguments, then a new line
    };
    const std::vector<Case> cases = {
        {"LaunchInstall, silent", [](UpdateManager& m) { ASSERT_TRUE(m.LaunchInstall("alpha", true)); }, "[/SILENT]\n"},
        {"LaunchInstall, interactive", [](UpdateManager& m) { ASSERT_TRUE(m.LaunchInstall("alpha", false)); }, "\n"},
        {"LaunchPendingDownloads", [](UpdateManager& m) { m.LaunchPendingDownloads(); }, "\n"},
    };
    for (const Case& test : cases) {
        for (const bool pinned : {true, false}) {
            SCOPED_TRACE(std::string(test.entry) + (pinned ? ", pinned publisher" : ", no publisher"));
            const fs::path record = home / "installer-args.txt";
            // The run without a publisher leaves its record behind. If it stayed, the next pinned
            // run would find it and report an installer that was never started.
            fs::remove(record);
            std::unique_ptr<UpdateManager> manager;
            ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0)}, manager));
            manager->SetInstallerPublisher(pinned ? "CN=Telvora Demo Publisher, O=Telvora, C=DE" : "");
            // The log gathers the records of all passes, so only the difference counts: before the
            // third pinned run there are already 2 refusals, afterwards 3, which makes 1.
            const size_t refusals = log.Count("Refusing to run \"" + (Staging("alpha") / "Setup.sh").string() + "\": ");
            test.start(*manager);
            ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerStart);
            if (pinned) {
                ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status == ProductStatus::Error; }));
                EXPECT_FALSE(fs::exists(record)) << "the installer was started";
                EXPECT_EQ(log.Count("Refusing to run \"" + (Staging("alpha") / "Setup.sh").string() + "\": ") - refusals, 1u)
                    << log.Text();
            } else {
                ASSERT_TRUE(PumpUntil(
                    *manager, [&] { return manager->GetProduct("alpha").status == ProductStatus::InstallComplete; }));
                EXPECT_EQ(TestSupport::ReadFile(record), test.arguments);
            }
            // The result is taken and the manager destroyed before the next pass, which uses the
            // same staging folder and record file with a new manager.
            manager->ProcessInstallResults();
            manager.reset();
        }
    }
}

TEST_F(ManagerTest, DestroyingTheManagerWaitsForARunningDownload)
{
    Release release{"alpha", "2.0.0.0", "Setup.sh", Payload(400000)};
    release.folder = "slow";
    Publish(release);
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->IsDownloading("alpha"); }));
    // The destructor may not return while the download can still write to the file.
    manager.reset();
    EXPECT_TRUE(log.Has("app", info, "Terminate UpdateManager"));
    // The partial file has to survive the manager: file_size throws if it is missing. A transfer
    // still running would make it grow during the 300 ms pause.
    const uintmax_t size = fs::file_size(Staging("alpha") / "Setup.sh");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fs::file_size(Staging("alpha") / "Setup.sh"), size) << "nothing writes after the manager is gone";
}

TEST_F(ManagerTest, DestroyingTheManagerWaitsForARunningInstaller)
{
    const fs::path record = home / "installer-args.txt";
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0, 1.0)}, manager));
    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    // A single step takes the product from InstallerStart to InstallInProgress.
    manager->Update();
    ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallInProgress);
    // Wait until the installer has started, then take the manager down.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return fs::exists(record); }, std::chrono::seconds(10),
                                       std::chrono::milliseconds(20)));
    manager.reset();
    EXPECT_TRUE(fs::exists(record.string() + ".done")) << "the installer ran to its end before the manager was gone";
}

} // namespace
} // namespace ManagerTests

namespace ManagerTests {
namespace {

TEST_F(ManagerTest, ConfirmFileThatCannotBeWrittenFailsTheDownload)
{
    Publish({"alpha", "2.0.0.0", "Setup.sh", "#!/bin/sh\nexit 0\n"});
    // A non-empty folder where the confirm file belongs: it can be neither
    // written nor removed.
    TestSupport::WriteFile(Staging("alpha") / "Setup.sh.confirm" / "keep", "x");
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    ASSERT_TRUE(manager->LaunchDownload("alpha", false));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress; }));
    // The installer itself can arrive, but without its confirm file the download counts as failed
    // and is not offered as available.
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
    EXPECT_TRUE(log.Contains("Could not write the confirm file"));
    EXPECT_EQ(CountRecords("State for product Product alpha (sku=alpha) switch from download in progress to <error>"), 1);
}

} // namespace
} // namespace ManagerTests
