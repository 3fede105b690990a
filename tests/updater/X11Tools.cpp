/*
 * Drives an X display through command-line tools run as child processes and turns their text or
 * image output into values. Most helpers start a process, wait for it under a time limit and parse
 * what it printed. Screenshot instead reads back an image file, and MapCounter keeps one listener
 * running and recounts its output on demand. Screenshot and MapCounter throw when their tool
 * fails, while the other helpers report failure through an empty, -1 or false result.
 */
#include "X11Tools.h"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TempDir.h"
#include "support/Process.h"
#include "support/WaitUntil.h"

namespace TestSupport {

namespace {
const std::string xdotool = "/usr/bin/xdotool";
const std::string import = "/usr/bin/import";
const std::string xevProgram = "/usr/bin/xev";
const std::string stdbuf = "/usr/bin/stdbuf";

// Each search resumes one character past the last hit, so every occurrence counts once.
int CountMaps(const std::string& events)
{
    int maps = 0;
    for (std::size_t at = events.find("MapNotify event"); at != std::string::npos;
         at = events.find("MapNotify event", at + 1))
        ++maps;
    return maps;
}
} // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

Screenshot::Screenshot(const std::string& display, const boost::filesystem::path& file)
{
    // The "ppm:" prefix fixes the format whatever the file's extension, and depth 8 gives the one
    // byte per sample that At relies on.
    const auto result = RunProcess({import, "-window", "root", "-depth", "8", "ppm:" + file.string()},
                                   {{"DISPLAY", display}}, std::chrono::seconds(30));
    if (result.exitCode != 0)
        throw std::runtime_error("import failed: " + result.errors);
    std::istringstream in(ReadFile(file));
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    in.get();
    // A header that could not be read ends here too, since maxValue then isn't 255.
    if (magic != "P6" || maxValue != 255)
        throw std::runtime_error("unexpected screenshot format");
    pixels.assign(std::istreambuf_iterator<char>(in), {});
    if (pixels.size() < static_cast<size_t>(width) * height * 3)
        throw std::runtime_error("short screenshot");
}

Rgb Screenshot::At(int x, int y) const
{
    // Real samples run from 0 to 255, so -1 equals no colour on the screen.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {-1, -1, -1};
    // Rows follow each other without padding, three bytes a pixel: with width 100, the pixel at x
    // 2, y 1 starts at (100 + 2) * 3 = 306.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    // Where char is signed, a byte of 255 would read as -1 without the cast.
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
}

std::vector<std::string> FindWindows(const std::string& display, const std::string& pattern, bool onlyVisible)
{
    std::vector<std::string> argv{xdotool, "search"};
    if (onlyVisible)
        argv.push_back("--onlyvisible");
    argv.insert(argv.end(), {"--name", pattern});
    // The exit code is not consulted: a failed search gives an empty list, as no match does.
    const auto result = RunProcess(argv, {{"DISPLAY", display}}, std::chrono::seconds(10));
    std::istringstream lines(result.output);
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);)
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

std::string WaitForWindow(const std::string& display, BackgroundProcess& process)
{
    std::string found;
    TestSupport::WaitUntil(
        [&] {
            // Returning true ends the wait early with `found` still empty.
            if (!process.Running())
                return true;
            const auto ids = FindWindows(display, "^Auto Update$", true);
            // With two or more matches the choice would be ambiguous, so polling goes on.
            if (ids.size() == 1)
                found = ids.front();
            return !found.empty();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
    return found;
}

Geometry WindowGeometry(const std::string& display, const std::string& id)
{
    const auto result =
        RunProcess({xdotool, "getwindowgeometry", "--shell", id}, {{"DISPLAY", display}}, std::chrono::seconds(10));
    // Fields whose key is not printed keep their -1, also when the tool fails.
    Geometry g;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        // For "WIDTH=400", `eq` is 5 and the number is read from index 6.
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

bool ClickAt(const std::string& display, const std::string& id, int x, int y)
{
    const auto move = RunProcess({xdotool, "mousemove", "--window", id, std::to_string(x), std::to_string(y)},
                                 {{"DISPLAY", display}}, std::chrono::seconds(10));
    // Let the toolkit see the pointer over the button before it is pressed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // No window is named here, so the click lands wherever the pointer stands; the move must come
    // first.
    const auto click = RunProcess({xdotool, "click", "1"}, {{"DISPLAY", display}}, std::chrono::seconds(10));
    return move.exitCode == 0 && click.exitCode == 0;
}

bool SaveWindowPng(const std::string& display, const std::string& id, const boost::filesystem::path& file)
{
    // Without a format prefix, the file's extension decides the format, so it should end in .png.
    return RunProcess({import, "-window", id, file.string()}, {{"DISPLAY", display}}, std::chrono::seconds(30))
               .exitCode == 0;
}

MapCounter::MapCounter(const std::string& display)
{
    // Line-buffered, so that each event is in the file as soon as xev has it.
    xev = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{stdbuf, "-oL", xevProgram, "-display", display, "-root", "-event", "substructure"},
        std::map<std::string, std::string>{});
    // A plain xev maps a window of its own: once the listener reports one, it
    // listens. A marker mapped before the listener had connected goes unseen, so
    // each gets a second, and another comes after it.
    for (int attempt = 0; attempt < 10 && CountMaps(xev->Output()) == 0 && xev->Running(); ++attempt) {
        BackgroundProcess marker({xevProgram, "-display", display}, {});
        // Ends early when the listener dies, which also stops the loop.
        WaitUntil([&] { return CountMaps(xev->Output()) > 0 || !xev->Running(); }, std::chrono::seconds(1),
                  std::chrono::milliseconds(20));
    }
    // The loop can also end after ten unseen markers or a dead listener, so both conditions are
    // tested again.
    if (CountMaps(xev->Output()) == 0 || !xev->Running())
        throw std::runtime_error("xev does not report the windows mapped on " + display + ": " + xev->Errors());
    // Marker windows seen so far are the baseline: with 2 now and 5 later, Maps returns 3.
    before = CountMaps(xev->Output());
}

// Counts events, not distinct windows: one that is unmapped and mapped again adds two.
int MapCounter::Maps() const { return CountMaps(xev->Output()) - before; }

// Includes the markers' events, which Maps subtracts.
std::string MapCounter::Events() const { return xev->Output(); }

} // namespace TestSupport
