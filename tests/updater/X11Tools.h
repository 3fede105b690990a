#pragma once
// What the GUI tests do on their private X server: find windows, read their
// geometry and pixels, click into them, watch them come. Uses xdotool, xev and
// ImageMagick's import.
#include <boost/filesystem/path.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/Xvfb.h"

namespace TestSupport {

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// The whole screen, read back from a binary PPM that ImageMagick writes.
class Screenshot
{
public:
    Screenshot(const std::string& display, const boost::filesystem::path& file);
    Rgb At(int x, int y) const;

    int width = 0;
    int height = 0;

private:
    std::string pixels;
};

struct Geometry
{
    int x = -1, y = -1, width = -1, height = -1;
};

// Window ids whose name matches `pattern` (visible ones only, if asked).
std::vector<std::string> FindWindows(const std::string& display, const std::string& pattern, bool onlyVisible);
// Bounded wait for the one visible "Auto Update" window; empty if the process
// ended or no window came.
std::string WaitForWindow(const std::string& display, BackgroundProcess& process);
Geometry WindowGeometry(const std::string& display, const std::string& id);
// A left click at x, y inside the window.
bool ClickAt(const std::string& display, const std::string& id, int x, int y);
// Counts the top-level windows mapped on the display from its construction on
// (xev on the root window's children). The constructor returns once xev is
// known to listen: it maps a window of its own and waits to see it.
class MapCounter
{
public:
    explicit MapCounter(const std::string& display);
    int Maps() const;
    // What xev printed, for a failure's message.
    std::string Events() const;

private:
    std::unique_ptr<BackgroundProcess> xev;
    int before = 0;
};

// Saves the window's content as a PNG (for the documentation).
bool SaveWindowPng(const std::string& display, const std::string& id, const boost::filesystem::path& file);

} // namespace TestSupport
