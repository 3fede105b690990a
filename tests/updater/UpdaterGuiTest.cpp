// The real updater binary under a private X server: its window, its drawing and
// how it ends.
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/Xvfb.h"
#include "UpdateFixture.h"
#include "X11Tools.h"
#include "support/WaitUntil.h"

using namespace TestSupport;

namespace {

const std::string updater = UPDATER_BINARY;
// The colours the window is drawn with: the toolkit's named light grey behind the
// panel, and the progress bar's background of the third-generation look.
const Rgb guiWindowBackground{0xD3, 0xD3, 0xD3};
const Rgb barBackground{0xEE, 0xEE, 0xEE};

// A download that crawls (a big installer sent at 1 KB/s), so the window stays in
// its downloading state, with the bar still at 0, for as long as a test looks.
class UpdaterGui : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        StartThrottledServer("1k");
        Publish(MakeInstaller({0}, 1 << 20));
    }
};

} // namespace

TEST_F(UpdaterGui, ShowsTheDownloadingStateWithTheApplicationsLook)
{
    const MapCounter maps(server.Display());
    BackgroundProcess process({updater, "--product-sku", "demo"}, Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << "no window; exit " << process.ExitCode() << ": " << process.Errors();

    // Content 300 by 100, centred; there is no window manager to add a title bar.
    const Geometry g = WindowGeometry(server.Display(), id);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.height, 100);

    // The log window exists on the desktop but is never shown: one visible window.
    EXPECT_EQ(FindWindows(server.Display(), "^Log window$", false).size(), 1u);
    EXPECT_TRUE(FindWindows(server.Display(), "^Log window$", true).empty());
    EXPECT_EQ(FindWindows(server.Display(), ".", true), std::vector<std::string>{id});

    // Let the first paint land before reading the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Screenshot shot(server.Display(), home / "screen.ppm");
    EXPECT_EQ(g.x, (shot.width - 300) / 2);
    EXPECT_EQ(g.y, (shot.height - 100) / 2);
    auto at = [&](int x, int y) { return shot.At(g.x + x, g.y + y); };

    // Window background around the bar (the label and the panel draw none).
    for (auto [x, y] : {std::pair{2, 2}, {5, 60}, {295, 60}, {150, 90}, {9, 45}, {10, 44}, {290, 74}, {10, 75}})
        EXPECT_EQ(at(x, y), guiWindowBackground) << x << "," << y;

    // The bar at 10, 45, 280 by 30: flat to its very corners (no rounded outline,
    // no gradient), and empty at 0.
    for (auto [x, y] : {std::pair{10, 45}, {289, 45}, {10, 74}, {289, 74}, {11, 60}, {60, 50}, {250, 70}})
        EXPECT_EQ(at(x, y), barBackground) << x << "," << y;

    // Some dark text in the upper half (the message) and in the bar ("0%").
    auto hasInk = [&](int left, int top, int right, int bottom, int below) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (at(x, y).r < below)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasInk(20, 5, 280, 45, 100)) << "no message text";
    EXPECT_FALSE(hasInk(20, 76, 280, 100, 200)) << "something drawn below the bar";
    EXPECT_TRUE(hasInk(120, 47, 180, 73, 200)) << "no percentage in the bar";
    EXPECT_FALSE(hasInk(12, 47, 100, 73, 200)) << "something drawn in the empty part of the bar";

    // Shown once: not replaced by another window after it came (no flash).
    EXPECT_EQ(maps.Maps(), 1) << maps.Events();
    EXPECT_TRUE(process.Running());
}

TEST_F(UpdaterGui, TheCloseButtonEndsTheRunWithoutRelaunch)
{
    BackgroundProcess process(UpdaterCommand({Product(), "x"}), Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << "no window; exit " << process.ExitCode() << ": " << process.Errors();
    // Closed while the installer is coming in.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !Staged().empty(); }, std::chrono::seconds(5),
                                       std::chrono::milliseconds(50)))
        << "the download did not start";

    const std::string closeProbe = std::string(TEST_PROBE_DIR) + "/close_window_probe";
    const auto close = RunProcess({closeProbe, id}, {{"DISPLAY", server.Display()}}, std::chrono::seconds(10));
    ASSERT_EQ(close.exitCode, 0) << close.errors;
    // The download would take over ten minutes: the run ends without waiting for it.
    ASSERT_TRUE(process.Wait(std::chrono::seconds(20))) << "still running after the close button";
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ProductCalls().empty());
    EXPECT_TRUE(InstallerCalls().empty());
    // The partial download stays for a later resume; it was never confirmed.
    for (const std::string& name : Staged())
        EXPECT_EQ(name.find(".confirm"), std::string::npos) << name;
    // The worker stopped with the manager, the transfer unfinished.
    const std::string log = ManagerLog();
    EXPECT_TRUE(InOrder(log, {"Launch download for demo (demo)", "Terminate UpdateManager", "ActiveDownloader Exit Thread"}));
    EXPECT_EQ(log.find("to installer available"), std::string::npos);
}

TEST_F(UpdaterGui, UsageErrorsOpenNoWindow)
{
    const std::string usage =
        "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
        "Example: updater --product-sku myproduct -- \"/Application/Telvora/My Product.app\" myarg1 myarg2\n";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--product-sku"},
        {"--product-sku", ""},
        {"--", "--product-sku", "demo"},
    };
    for (const auto& parameters : cases) {
        std::vector<std::string> argv{updater};
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        const auto result = RunProcess(argv, Environment(), std::chrono::seconds(30));
        EXPECT_EQ(result.exitCode, 1) << argv.size();
        EXPECT_EQ(result.output, usage) << argv.size();
    }
    EXPECT_TRUE(FindWindows(server.Display(), "^Auto Update$", false).empty());
}

TEST(UpdaterWithoutDisplay, SaysSoAndExitsWithCode1)
{
    TempDir home("updater-nodisplay");
    const struct
    {
        const char* what;
        const char* display;
    } cases[] = {
        {"DISPLAY unset", nullptr},
        {"no server on the display", ":4711"},
    };
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        const auto result = RunProcess({updater, "--product-sku", "demo"}, {{"HOME", home.Str()}},
                                       std::chrono::seconds(30));
        EXPECT_FALSE(result.timedOut) << c.what;
        EXPECT_EQ(result.exitCode, 1) << c.what << " signal " << result.signal;
        EXPECT_NE(result.errors.find("no display"), std::string::npos) << c.what << ": " << result.errors;
        EXPECT_TRUE(result.output.empty()) << c.what;
    }
}
