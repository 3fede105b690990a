#include "EndToEndTable.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "X11Tools.h"
#include "support/ReleaseAnswer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace fs = boost::filesystem;

namespace TestSupport {
namespace {

using Lines = std::vector<std::string>;

ServedRelease Publish(std::vector<std::string> options = {})
{
    return {ServedRelease::Published, std::move(options), false, "", {}};
}

ServedRelease PublishWithoutInstaller()
{
    return {ServedRelease::Published, {}, true, "", {}};
}

ServedRelease PublishWithPermalink(std::string path)
{
    return {ServedRelease::PublishedWithPermalink, {}, false, std::move(path), {}};
}

ServedRelease Answer(std::function<std::string()> answer)
{
    return {ServedRelease::Written, {}, false, "", std::move(answer)};
}

const ServedRelease unreachable{ServedRelease::Unreachable, {}, false, "", {}};

// The caller's arguments: blanks, a double quote inside one, a trailing
// backslash before another argument (the Windows command line's hard cases).
const Lines callersArguments{"hello world", "plain", "arg one", "b", "a \"quoted\" word", "C:\\My Folder\\", "last"};
const std::string callersArgumentsRecorded =
    "[hello world][plain][arg one][b][a \"quoted\" word][C:\\My Folder\\][last]";

const Lines installLog{
    "=     UPDATE MANAGER LOG INIT        =",
    "Initialize UpdateManager",
    "Launch download for demo (demo)",
    "File transfer complete",
    "switch from download in progress to installer available",
    "Launch installer for demo (demo)",
    "switch from installer start to install in progress",
    // The status it names is whatever the record holds by then: the window may
    // already have discarded the installer after seeing "install complete".
    "Installation of demo (",
    "Terminate UpdateManager",
};
const Lines failedDownloadLog{"Launch download for demo (demo)", "switch from download in progress to <error>",
                              "Terminate UpdateManager"};

// A release the updater cannot use: the run ends with code 1 before any window
// shows, and nothing is downloaded or run.
EndToEndCase Refused(const char* name, Platforms platforms, ServedRelease release)
{
    return {name, platforms, std::move(release), {0}, {}, Button::None,
            1, Window::Never, true, {}, {}, true, {}, false};
}

// A download that fails closes the window ("Update failed.") without installing
// or starting anything, and the run still ends with code 0.
EndToEndCase FailedDownload(const char* name, ServedRelease release)
{
    return {name, Platforms::Both, std::move(release), {0}, {"a"}, Button::None,
            0, Window::NotWatched, false, {}, {}, false, failedDownloadLog, false};
}

} // namespace

const std::vector<EndToEndCase> endToEndCases = {
    // The installer runs once with "/SILENT"; the product gets exactly the
    // arguments after "--", through two command lines on Windows (the one Wine
    // builds for the updater and the one the updater builds for the product).
    {"installs silently and starts the product with the caller's arguments", Platforms::Both, Publish(), {0},
     callersArguments, Button::None, 0, Window::Shows, false, {"[/SILENT]"}, {callersArgumentsRecorded}, true,
     installLog, true},

    Refused("server unreachable", Platforms::Both, unreachable),
    Refused("release for a later platform", Platforms::Both, Publish({"--min-os", "999.0"})),
    Refused("release for an earlier platform", Platforms::Both, Publish({"--max-os", "1.0"})),
    Refused("answer not JSON", Platforms::LinuxOnly, Answer([] { return std::string("<html>sorry</html>"); })),
    Refused("huge answer", Platforms::LinuxOnly,
            Answer([] { return "{\"total\": 1, \"resources\": [\"" + std::string(32 << 20, 'x') + "\"]}"; })),
    Refused("no release", Platforms::LinuxOnly, Answer(NoReleaseAnswer)),
    Refused("installer URL naming the parent folder", Platforms::LinuxOnly, PublishWithPermalink("/downloads/..")),
    Refused("installer URL ending in a folder", Platforms::LinuxOnly, PublishWithPermalink("/downloads/")),
    Refused("installer URL with a backslash path", Platforms::LinuxOnly,
            PublishWithPermalink("/downloads/..\\\\..\\\\evil.sh")),

    // A release staged to no installation yet: nothing to update for now, which
    // is no failure (code 0, an immediate exit as for a refusal), and nothing
    // is fetched, run or started.
    {"release staged to 0 %", Platforms::Both, Publish({"--rollout", "0"}), {0}, {"a"}, Button::None, 0,
     Window::Never, true, {}, {}, true,
     {"Release 2.0.0 of demo is staged to 0% of installations and not yet offered here: up to date for now"},
     false},

    FailedDownload("installer missing on the server (404)", PublishWithoutInstaller()),
    FailedDownload("wrong checksum", Publish({"--checksum", "0123456789abcdef0123456789abcdef"})),

    // A failed install shows "Launch Installer" and "Quit". The first runs the
    // installer again with its own interface (no "/SILENT") and, once that
    // succeeds, starts the product; the second ends the run without starting
    // anything.
    {"failed install run again with Launch Installer", Platforms::Both, Publish(), {1, 0}, {"hello world", "arg one"},
     Button::LaunchInstaller, 0, Window::Shows, false, {"[/SILENT]", ""}, {"[hello world][arg one]"}, true,
     {"complete with status error", "Launch installer for demo (demo)",
      "switch from installer start to install in progress", "Installation of demo (", "Terminate UpdateManager"},
     false},
    {"failed install ended with Quit", Platforms::Both, Publish(), {1}, {"a"}, Button::Quit, 0, Window::Shows, false,
     {"[/SILENT]"}, {}, false, {}, false},
};

void RunEndToEndCase(EndToEndDriver& driver, const EndToEndCase& row)
{
    SCOPED_TRACE(row.name);
    driver.FreshRun();
    const fs::path installer = driver.TableInstaller(row.installerExitCodes);
    std::string host;
    switch (row.release.kind) {
    case ServedRelease::Published:
        driver.TablePublish(installer, row.release.options);
        if (row.release.removeInstaller)
            fs::remove(driver.TableWebRoot() / "downloads" / installer.filename());
        break;
    case ServedRelease::PublishedWithPermalink: {
        driver.TablePublish(installer, row.release.options);
        const std::string base = driver.TableServer().BaseUrl();
        std::string json = ReadFile(driver.TableWebRoot() / "api/resources/soft/demo/windows/latest");
        const std::string published = "\"" + base + "/downloads/" + installer.filename().string() + "\"";
        const size_t at = json.find(published);
        ASSERT_NE(at, std::string::npos) << json;
        json.replace(at, published.size(), "\"" + base + row.release.path + "\"");
        WriteRelease(driver.TableWebRoot(), "demo", json);
        break;
    }
    case ServedRelease::Written:
        WriteRelease(driver.TableWebRoot(), "demo", row.release.answer());
        break;
    case ServedRelease::Unreachable:
        host = "http://127.0.0.1:9";
        break;
    }

    const std::unique_ptr<BackgroundProcess> process = driver.StartTableUpdater(row.arguments, host);
    std::string window;
    if (row.window == Window::Shows) {
        window = WaitForWindow(driver.TableDisplay(), *process);
    } else if (row.window == Window::Never) {
        bool shown = false;
        WaitUntil(
            [&] {
                shown = shown || !FindWindows(driver.TableDisplay(), "^Auto Update$", true).empty();
                return !process->Running();
            },
            driver.TableRunLimit(), std::chrono::milliseconds(50));
        EXPECT_FALSE(shown) << "a window showed";
    }
    if (row.click != Button::None) {
        ASSERT_FALSE(window.empty()) << process->Errors();
        ASSERT_TRUE(driver.AwaitFailedInstall(window, *process)) << "no buttons after the failed install";
        EXPECT_EQ(driver.TableInstallerCalls(), Lines{"[/SILENT]"});
        ASSERT_TRUE(driver.ClickTableButton(window, row.click));
    }
    ASSERT_TRUE(process->Wait(driver.TableRunLimit())) << "the updater did not end";
    if (row.window == Window::Shows) {
        EXPECT_FALSE(window.empty()) << "the window \"Auto Update\" never showed";
    }
    EXPECT_EQ(process->ExitCode(), row.exitCode) << process->Errors();

    EXPECT_EQ(driver.TableInstallerCalls(), row.installerCalls);
    if (row.productCalls.empty()) {
        EXPECT_TRUE(driver.TableProductStaysUnstarted()) << "the product was started";
    } else {
        EXPECT_EQ(driver.WaitForTableProductCalls(), row.productCalls);
    }
    if (row.nothingStaged) {
        EXPECT_TRUE(driver.TableStaged().empty()) << "installer files left behind";
    }
    if (row.nothingFetched) {
        EXPECT_FALSE(driver.TableServer().AccessLogHas("GET /downloads/", std::chrono::milliseconds(100)))
            << driver.TableServer().AccessLog();
    }
    if (!row.log.empty()) {
        EXPECT_TRUE(InOrder(driver.TableManagerLog(), row.log));
    }
    if (row.platformFolders)
        driver.CheckPlatformFolders(*process);
}

void RunEndToEndTable(EndToEndDriver& driver)
{
    for (const EndToEndCase& row : endToEndCases) {
        if (driver.RunsOn(row.platforms))
            RunEndToEndCase(driver, row);
    }
}

} // namespace TestSupport
