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

using namespace TestSupport;

namespace {

const std::string updater = UPDATER_BINARY;
const std::string xdotool = "/usr/bin/xdotool";

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// The whole screen, read back from a binary PPM that ImageMagick writes.
class Screenshot
{
public:
    Screenshot(const std::string& display, const boost::filesystem::path& file)
    {
        const auto result = RunProcess({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + file.string()},
                                       {{"DISPLAY", display}}, std::chrono::seconds(30));
        if (result.exitCode != 0)
            throw std::runtime_error("import failed: " + result.errors);
        std::istringstream in(ReadFile(file));
        std::string magic;
        int maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255)
            throw std::runtime_error("unexpected screenshot format");
        pixels.assign(std::istreambuf_iterator<char>(in), {});
        if (pixels.size() < static_cast<size_t>(width) * height * 3)
            throw std::runtime_error("short screenshot");
    }

    Rgb At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }

    int width = 0;
    int height = 0;

private:
    std::string pixels;
};

// Window ids whose name matches `pattern` (visible ones only, if asked).
std::vector<std::string> FindWindows(const std::string& display, const std::string& pattern, bool onlyVisible)
{
    std::vector<std::string> argv{xdotool, "search"};
    if (onlyVisible)
        argv.push_back("--onlyvisible");
    argv.insert(argv.end(), {"--name", pattern});
    const auto result = RunProcess(argv, {{"DISPLAY", display}}, std::chrono::seconds(10));
    std::istringstream lines(result.output);
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);)
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

// Bounded wait for the main window to be mapped.
std::string WaitForWindow(const std::string& display, BackgroundProcess& process)
{
    for (int i = 0; i < 300 && process.Running(); ++i) {
        auto ids = FindWindows(display, "^Auto Update$", true);
        if (ids.size() == 1)
            return ids.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

struct Geometry
{
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry WindowGeometry(const std::string& display, const std::string& id)
{
    const auto result =
        RunProcess({xdotool, "getwindowgeometry", "--shell", id}, {{"DISPLAY", display}}, std::chrono::seconds(10));
    Geometry g;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

// The colours the window is drawn with: the toolkit's named light grey behind the
// panel, and the progress bar's background of the third-generation look.
const Rgb windowBackground{0xD3, 0xD3, 0xD3};
const Rgb barBackground{0xEE, 0xEE, 0xEE};

class UpdaterGui : public ::testing::Test
{
protected:
    XvfbServer server;
    TempDir folder{"updater-gui"};

    std::map<std::string, std::string> Environment() const
    {
        // A profile of its own, and a resources server nobody listens on.
        return {{"DISPLAY", server.Display()},
                {"HOME", folder.Str()},
                {"TELVORA_RESOURCES_HOST", "http://127.0.0.1:9"}};
    }
};

} // namespace

TEST_F(UpdaterGui, ShowsTheDownloadingStateWithTheApplicationsLook)
{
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
    const Screenshot shot(server.Display(), folder / "screen.ppm");
    EXPECT_EQ(g.x, (shot.width - 300) / 2);
    EXPECT_EQ(g.y, (shot.height - 100) / 2);
    auto at = [&](int x, int y) { return shot.At(g.x + x, g.y + y); };

    // Window background around the bar (the label and the panel draw none).
    for (auto [x, y] : {std::pair{2, 2}, {5, 60}, {295, 60}, {150, 90}, {9, 45}, {10, 44}, {290, 74}, {10, 75}})
        EXPECT_EQ(at(x, y), windowBackground) << x << "," << y;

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

    EXPECT_TRUE(process.Running());
}

TEST_F(UpdaterGui, TheCloseButtonEndsTheRunWithoutRelaunch)
{
    WriteFile(folder / "product.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/relaunched\"\n");
    boost::filesystem::permissions(folder / "product.sh", boost::filesystem::owner_all);

    const std::string closeProbe = std::string(TEST_PROBE_DIR) + "/close_window_probe";
    const auto atoms = RunProcess({closeProbe}, {{"DISPLAY", server.Display()}}, std::chrono::seconds(10));
    ASSERT_EQ(atoms.exitCode, 0) << atoms.errors;

    BackgroundProcess process({updater, "--product-sku", "demo", "--", (folder / "product.sh").string()},
                              Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_FALSE(id.empty()) << "no window; exit " << process.ExitCode() << ": " << process.Errors();

    const auto close = RunProcess({closeProbe, id},
                                  {{"DISPLAY", server.Display()}}, std::chrono::seconds(10));
    ASSERT_EQ(close.exitCode, 0) << close.errors;
    ASSERT_TRUE(process.Wait(std::chrono::seconds(20))) << "still running after the close button";
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(boost::filesystem::exists(folder / "relaunched"));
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
