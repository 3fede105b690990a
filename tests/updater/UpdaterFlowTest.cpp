// The real updater binary, end to end: nginx serves the release, the installer and
// the product are scripts that record how they were started, the window runs on a
// private X server and is clicked with xdotool.
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "support/FaultServer.h"
#include "support/Process.h"
#include "EndToEndTable.h"
#include "UpdateFixture.h"
#include "X11Tools.h"
#include "support/WaitUntil.h"

using namespace TestSupport;
namespace fs = boost::filesystem;

namespace {

const std::chrono::seconds runLimit(60);

// The panel's buttons at their place in the 300 by 100 panel: "Launch Installer"
// at 20, 51 and "Quit" at 170, 51, both 110 by 24; clicked in their middle.
const int launchInstallerX = 20 + 55, quitX = 170 + 55, buttonY = 51 + 12;

const Rgb windowBackground{0xD3, 0xD3, 0xD3};

class UpdaterFlow : public UpdateFixture, public EndToEndDriver
{
protected:
    // Polls the screen until the failed install shows its buttons (the bar, which
    // lies between them, is then hidden); false if that does not happen.
    bool WaitForButtons(const std::string& id, BackgroundProcess& process)
    {
        bool shown = false;
        TestSupport::WaitUntil(
            [&] {
                const Geometry g = WindowGeometry(server.Display(), id);
                const Screenshot shot(server.Display(), home / "screen.ppm");
                shown = shot.At(g.x + 150, g.y + 63) == windowBackground &&
                        shot.At(g.x + 75, g.y + 63) != windowBackground &&
                        shot.At(g.x + 225, g.y + 63) != windowBackground;
                return shown || !process.Running();
            },
            std::chrono::seconds(60), std::chrono::milliseconds(100));
        return shown;
    }

    // "Install failed." above the two buttons at their place, the bar hidden.
    void ExpectTheFailedInstallLook(const std::string& id)
    {
        const Geometry g = WindowGeometry(server.Display(), id);
        const Screenshot shot(server.Display(), home / "failed.ppm");
        auto at = [&](int x, int y) { return shot.At(g.x + x, g.y + y); };
        auto ink = [&](int left, int top, int right, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    if (at(x, y).r < 100)
                        return true;
            return false;
        };
        EXPECT_TRUE(ink(100, 5, 200, 45)) << "no message text";
        // Each button fills its 110 by 24 box and nothing around it; the bar
        // (10, 45, 280 by 30) is gone from the space between and beside them.
        for (int left : {20, 170}) {
            EXPECT_NE(at(left + 5, 63), windowBackground) << left;
            EXPECT_NE(at(left + 104, 63), windowBackground) << left;
            EXPECT_NE(at(left + 55, 53), windowBackground) << left;
            EXPECT_NE(at(left + 55, 73), windowBackground) << left;
            EXPECT_EQ(at(left - 3, 63), windowBackground) << left;
            EXPECT_EQ(at(left + 113, 63), windowBackground) << left;
            EXPECT_EQ(at(left + 55, 48), windowBackground) << left;
            EXPECT_EQ(at(left + 55, 78), windowBackground) << left;
            EXPECT_TRUE(ink(left + 10, 55, left + 100, 71)) << "no button text at " << left;
        }
        for (auto [x, y] : {std::pair{12, 47}, {150, 47}, {150, 72}, {287, 72}})
            EXPECT_EQ(at(x, y), windowBackground) << x << "," << y;
        // For the documentation: UPDATER_SCREENSHOT_DIR=docs keeps a picture.
        if (const char* folder = std::getenv("UPDATER_SCREENSHOT_DIR")) {
            EXPECT_TRUE(SaveWindowPng(server.Display(), id, fs::path(folder) / "install-failed.png"));
        }
    }

    // The end-to-end table's driver (EndToEndTable.h).
    bool RunsOn(Platforms) const override { return true; }
    void FreshRun() override
    {
        for (const fs::path& left : {home / "updatemanager", home / ".cache", home / ".local", home / "Downloads",
                                     scripts / "installer.calls", scripts / "product.calls",
                                     scripts / "installer.sleeps"})
            fs::remove_all(left);
        StartServer();
    }
    fs::path TableInstaller(const std::vector<int>& exitCodes) override { return MakeInstaller(exitCodes); }
    void TablePublish(const fs::path& installer, const std::vector<std::string>& options) override
    {
        Publish(installer, options);
    }
    fs::path TableWebRoot() const override { return web.Path(); }
    const NginxServer& TableServer() const override { return *nginx; }
    std::unique_ptr<BackgroundProcess> StartTableUpdater(const std::vector<std::string>& arguments,
                                                         const std::string& host) override
    {
        std::vector<std::string> relaunch{Product()};
        relaunch.insert(relaunch.end(), arguments.begin(), arguments.end());
        auto environment = Environment();
        if (!host.empty())
            environment["TELVORA_RESOURCES_HOST"] = host;
        return std::make_unique<BackgroundProcess>(UpdaterCommand(relaunch), environment);
    }
    std::string TableDisplay() const override { return server.Display(); }
    std::chrono::seconds TableRunLimit() const override { return runLimit; }
    // The buttons on the screen, and the failed install's whole look.
    bool AwaitFailedInstall(const std::string& id, BackgroundProcess& process) override
    {
        if (!WaitForButtons(id, process))
            return false;
        ExpectTheFailedInstallLook(id);
        return true;
    }
    bool ClickTableButton(const std::string& id, Button button) override
    {
        return ClickAt(server.Display(), id, button == Button::Quit ? quitX : launchInstallerX, buttonY);
    }
    std::vector<std::string> TableInstallerCalls() const override { return InstallerCalls(); }
    std::vector<std::string> WaitForTableProductCalls() const override { return WaitForProductCalls(); }
    // A relaunch starts the product before the updater ends.
    bool TableProductStaysUnstarted() const override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ProductCalls().empty();
    }
    std::vector<std::string> TableStaged() const override { return Staged(); }
    std::string TableManagerLog() const override { return ManagerLog(); }
    // The staging folder in the cache folder; the user's Downloads folder never
    // used; the downloader's thread ended after the manager.
    void CheckPlatformFolders(BackgroundProcess&) const override
    {
        EXPECT_TRUE(fs::is_directory(StagingFolder()));
        EXPECT_FALSE(fs::exists(home / "Downloads")) << "the user's Downloads folder was used";
        EXPECT_TRUE(InOrder(ManagerLog(), {"Terminate UpdateManager", "ActiveDownloader Exit Thread"}));
    }

    // Lets a run end on its own; the process must not need to be killed.
    static void Finish(BackgroundProcess& process)
    {
        ASSERT_TRUE(process.Wait(runLimit)) << "the updater did not end";
    }
};

} // namespace

// The end-to-end table that the Windows build runs too (EndToEndTable.cpp):
// install and relaunch, refused releases, failed downloads, a failed install's
// two buttons.
TEST_F(UpdaterFlow, EndToEndTable)
{
    RunEndToEndTable(*this);
}

TEST_F(UpdaterFlow, WithoutRelaunchArgumentsNothingIsStarted)
{
    StartServer();
    Publish(MakeInstaller({0}));
    for (bool separator : {true, false}) {
        fs::remove(scripts / "installer.calls");
        BackgroundProcess process(UpdaterCommand({}, separator), Environment());
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << separator << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << separator;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ProductCalls().empty());
}

TEST_F(UpdaterFlow, ARelaunchPathThatDoesNotExistEndsWithCode1)
{
    StartServer();
    Publish(MakeInstaller({0}));
    BackgroundProcess process(UpdaterCommand({(scripts / "no such product").string(), "x"}), Environment());
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 1) << process.Errors();
    EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"});
    EXPECT_TRUE(InOrder(ManagerLog(), {"Installation of demo (", "Terminate UpdateManager"}));
}

TEST_F(UpdaterFlow, TruncatedAnswerIsRefused)
{
    // Promises more than it sends, then closes.
    FaultServer fault({RawResponse("200 OK", {"Content-Type: application/json", "Content-Length: 500"},
                                   "{\"total\": 1, \"resources\": [{\"product_sku\": \"demo\""),
                       std::chrono::milliseconds(0)});
    auto environment = Environment();
    environment["TELVORA_RESOURCES_HOST"] = fault.BaseUrl();
    BackgroundProcess process(UpdaterCommand({Product()}), environment);
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 1) << process.Errors();
    EXPECT_TRUE(Staged().empty());
    EXPECT_FALSE(fault.Requests().empty());
}

// While the installer started by hand runs, the buttons are gone and a second
// click queues nothing: the installer runs once per click that was offered.
TEST_F(UpdaterFlow, ASecondClickDoesNotRunTheInstallerAgain)
{
    StartServer();
    SetInstallerSleeps({0, 2});
    Publish(MakeInstaller({1, 1, 1}));
    BackgroundProcess process(UpdaterCommand({Product(), "a"}), Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << process.Errors();
    ASSERT_TRUE(WaitForButtons(id, process)) << "no buttons after the failed install";

    ASSERT_TRUE(ClickAt(server.Display(), id, launchInstallerX, buttonY));
    TestSupport::WaitUntil([&] { return InstallerCalls().size() >= 2; }, std::chrono::seconds(10),
                           std::chrono::milliseconds(100));
    ASSERT_EQ(InstallerCalls().size(), 2u);
    // A started install stops keeping the window on top, which gives it a new
    // native window: it is looked up again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string after = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(after.empty()) << process.Errors();
    ASSERT_TRUE(ClickAt(server.Display(), after, launchInstallerX, buttonY));

    ASSERT_TRUE(WaitForButtons(after, process)) << "no buttons after the second failed install";
    TestSupport::WaitUntil([&] { return InOrder(ManagerLog(), {"complete with status error", "complete with status error"}); },
                           std::chrono::seconds(10), std::chrono::milliseconds(100));
    // Longer than the install thread's poll: a queued third run would have begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(InstallerCalls(), (std::vector<std::string>{"[/SILENT]", ""}));

    ASSERT_TRUE(ClickAt(server.Display(), after, quitX, buttonY));
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
}

TEST_F(UpdaterFlow, TheBarFollowsTheDownloadInLightBlue)
{
    StartThrottledServer("100k");
    Publish(MakeInstaller({0}, 1 << 20));
    BackgroundProcess process(UpdaterCommand({}), Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << process.Errors();

    const Rgb lightBlue{0xAD, 0xD8, 0xE6};
    const Rgb barBackground{0xEE, 0xEE, 0xEE};
    bool filling = false;
    // The filled widths seen part way, in the order seen: the bar is repainted
    // as the download goes on, not only once.
    std::vector<int> widths;
    TestSupport::WaitUntil(
        [&] {
            const Geometry g = WindowGeometry(server.Display(), id);
            const Screenshot shot(server.Display(), home / "screen.ppm");
            auto at = [&](int x, int y) { return shot.At(g.x + x, g.y + y); };
            // Part way: flat light blue from the bar's left edge, corners included,
            // the background still at its right end.
            const bool partial = at(10, 45) == lightBlue && at(10, 74) == lightBlue && at(20, 60) == lightBlue &&
                                 at(289, 45) == barBackground && at(289, 74) == barBackground &&
                                 at(9, 60) == windowBackground;
            if (partial) {
                filling = true;
                // The bar's top row holds no text: light blue up to the filled width.
                int width = 0;
                while (width < 280 && at(10 + width, 45) == lightBlue)
                    ++width;
                if (widths.empty() || widths.back() != width)
                    widths.push_back(width);
            }
            return widths.size() >= 3 || !process.Running();
        },
        std::chrono::seconds(40), std::chrono::milliseconds(200));
    EXPECT_TRUE(filling) << "the bar never showed a partial download";
    EXPECT_GE(widths.size(), 2u) << "the bar did not move on while the download went on";
    for (size_t k = 1; k < widths.size(); ++k)
        EXPECT_GT(widths[k], widths[k - 1]) << "the bar went back";
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
}

// The update manager's log folder cannot be made (a file holds its name, which
// stops even root): the update happens all the same, only without its log.
TEST_F(UpdaterFlow, AnUnwritableLogFolderDoesNotStopTheUpdate)
{
    StartServer();
    Publish(MakeInstaller({0}));
    for (const fs::path& blocked : {home / "updatemanager" / "logs", home / "updatemanager"}) {
        fs::remove_all(home / "updatemanager");
        fs::remove(scripts / "installer.calls");
        fs::remove(scripts / "product.calls");
        fs::create_directories(blocked.parent_path());
        WriteFile(blocked, "not a folder");
        BackgroundProcess process(UpdaterCommand({Product(), "a"}), Environment());
        Finish(process);
        EXPECT_EQ(process.TermSignal(), 0) << blocked;
        EXPECT_EQ(process.ExitCode(), 0) << blocked << ": " << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << blocked;
        EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[a]"}) << blocked;
    }
}

// Another process rewrites the verified installer while the failed install
// offers to run it again: the rewritten file is not run, and the window says
// "Install failed." once more. A file of another size is no longer taken for
// a finished download, so the click finds no installer to run; one of the same
// size is, and is refused when it is hashed again right before it would start.
TEST_F(UpdaterFlow, AnInstallerChangedAfterItsVerificationIsNotRun)
{
    StartServer();
    const fs::path changedRun = scripts / "changed.calls";
    const std::string changed = "#!/bin/sh\necho ran >> '" + changedRun.string() + "'\nexit 0\n";
    const struct
    {
        const char* what;
        bool sameSize;
        const char* logged;
    } cases[] = {
        {"another size", false, "but installer is not available"},
        {"the same size", true, "Refusing to run"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "updatemanager");
        fs::remove_all(StagingFolder());
        fs::remove(scripts / "installer.calls");
        Publish(MakeInstaller({1, 0}, 4096));
        BackgroundProcess process(UpdaterCommand({Product(), "a"}), Environment());
        const std::string id = WaitForWindow(server.Display(), process);
        ASSERT_FALSE(id.empty()) << c.what << ": " << process.Errors();
        ASSERT_TRUE(WaitForButtons(id, process)) << c.what << ": no buttons after the failed install";

        const fs::path downloaded = StagingFolder() / "setup-2.0.0.sh";
        ASSERT_TRUE(fs::exists(downloaded)) << c.what;
        std::string content = changed;
        if (c.sameSize)
            content.resize(fs::file_size(downloaded), '#');
        WriteFile(downloaded, content);
        ASSERT_TRUE(ClickAt(server.Display(), id, launchInstallerX, buttonY));
        // The refusal brings the failed-install buttons back at once. A started
        // install stops keeping the window on top, which gives it a new native
        // window: it is looked up again.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::string after = WaitForWindow(server.Display(), process);
        ASSERT_FALSE(after.empty()) << c.what << ": " << process.Errors();
        ASSERT_TRUE(WaitForButtons(after, process)) << c.what << ": no buttons after the refused install";
        ExpectTheFailedInstallLook(after);

        ASSERT_TRUE(ClickAt(server.Display(), after, quitX, buttonY));
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << c.what << ": " << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << c.what;
        EXPECT_FALSE(fs::exists(changedRun)) << c.what << ": the changed installer ran";
        EXPECT_TRUE(InOrder(ManagerLog(), {c.logged, "Terminate UpdateManager"})) << c.what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ProductCalls().empty());
}

// The window's automatic flow installs as every other way does: an updater
// built to require a publisher runs no installer that lacks its signature
// (outside Windows none can be checked), shows the failed install, and
// starts nothing.
TEST_F(UpdaterFlow, APinnedPublisherIsRequiredOfTheAutomaticInstall)
{
    StartServer();
    Publish(MakeInstaller({0}));
    BackgroundProcess process({UPDATER_TESTPINNED_BINARY, "--product-sku", "demo", Product(), "a"}, Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << process.Errors();
    ASSERT_TRUE(WaitForButtons(id, process)) << "no buttons after the refused install";
    ASSERT_TRUE(ClickAt(server.Display(), id, quitX, buttonY));
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_TRUE(InstallerCalls().empty()) << "the installer ran";
    EXPECT_TRUE(InOrder(ManagerLog(), {"Launch installer for demo (demo)", "Refusing to run", "Terminate UpdateManager"}))
        << ManagerLog();
    EXPECT_TRUE(ProductCalls().empty());
}

// Two updaters of one product download the same installer file at the same
// time. Whatever each of them decides, every installer that runs is the
// published one, byte for byte: the installer records its own MD5.
TEST_F(UpdaterFlow, TwoUpdatersAtOnceNeverRunACorruptedInstaller)
{
    StartThrottledServer("400k");
    const fs::path runs = scripts / "installer.md5";
    // The installer is started as the file that was checked, which the shell
    // is given as "$0" (/dev/fd/3): that file is hashed, not what the other
    // updater may meanwhile have put at the path.
    std::string script = "#!/bin/sh\n"
                         "md5sum < \"$0\" | cut -c1-32 >> '" + runs.string() + "'\n"
                         "exit 0\n";
    for (size_t written = 0; written < (1 << 20); written += 64)
        script += "# padding padding padding padding padding padding padding pad\n";
    const fs::path installer = scripts / "setup-2.0.0.sh";
    WriteFile(installer, script);
    fs::permissions(installer, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
    Publish(installer);
    const ProcessResult published = RunProcess({"/usr/bin/md5sum", installer.string()});
    ASSERT_EQ(published.exitCode, 0);
    const std::string expected = published.output.substr(0, 32);

    BackgroundProcess first(UpdaterCommand({}), Environment());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    BackgroundProcess second(UpdaterCommand({}), Environment());
    Finish(first);
    Finish(second);
    for (BackgroundProcess* process : {&first, &second}) {
        EXPECT_EQ(process->TermSignal(), 0);
        EXPECT_EQ(process->ExitCode(), 0) << process->Errors();
    }
    const std::string ran = fs::exists(runs) ? ReadFile(runs) : "";
    EXPECT_FALSE(ran.empty()) << "neither updater installed";
    for (size_t at = 0; at < ran.size(); at += 33)
        EXPECT_EQ(ran.substr(at, 32), expected) << "a different installer ran";
}
