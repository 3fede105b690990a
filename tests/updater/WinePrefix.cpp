#include "WinePrefix.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/Process.h"

namespace fs = boost::filesystem;

namespace TestSupport {

namespace {

const std::string wine = "/usr/bin/wine";
const std::string wineboot = "/usr/bin/wineboot";
const std::string wineserver = "/usr/bin/wineserver";

// A cold boot on a machine busy with builds can take a minute.
const std::chrono::seconds bootLimit(240);

} // namespace

WinePrefix::WinePrefix(const std::string& xDisplay) : display(xDisplay)
{
    fs::create_directories(folder / "home");
    const auto boot = RunProcess({wineboot, "-i"}, Environment(), bootLimit);
    if (boot.exitCode != 0)
        throw std::runtime_error("wineboot failed (" + std::to_string(boot.exitCode) + "): " + boot.errors);
    // The boot's server ends a few seconds after its last program; a server of
    // its own, kept running until the destructor, follows it, so that every
    // program started afterwards finds the server and the prefix's services up.
    RunProcess({wineserver, "-w"}, Environment(), std::chrono::seconds(60));
    const auto persistent = RunProcess({wineserver, "-p"}, Environment(), std::chrono::seconds(30));
    if (persistent.exitCode != 0)
        throw std::runtime_error("wineserver -p failed: " + persistent.errors);

    UseDirectConnection();

    const fs::path users = DriveC() / "users";
    for (const auto& entry : fs::directory_iterator(users))
        if (entry.path().filename() != "Public")
            profile = entry.path();
    if (profile.empty())
        throw std::runtime_error("no user profile in " + users.string());
    // Wine links the profile's shell folders (Downloads, Desktop...) to the home
    // folder, as a user's own links or junctions would: they stay as they are.
}

WinePrefix::~WinePrefix()
{
    RunProcess({wineserver, "-k"}, Environment(), std::chrono::seconds(30));
    RunProcess({wineserver, "-w"}, Environment(), std::chrono::seconds(30));
}

void WinePrefix::UseDirectConnection() const
{
    // Version 0x46, change counter 1, flags 1 (direct), three empty texts, padding.
    const std::string settings = "46000000" "01000000" "01000000" "00000000" "00000000" "00000000"
                                 "0000000000000000000000000000000000000000000000000000000000000000";
    const auto result = RunProcess({wine, "reg", "add",
                                    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                                    "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d", settings, "/f"},
                                   Environment(), std::chrono::seconds(60));
    if (result.exitCode != 0)
        throw std::runtime_error("wine reg add failed (" + std::to_string(result.exitCode) + "): " + result.errors);
}

void WinePrefix::SetWindowsVersion(const std::string& version) const
{
    std::vector<std::string> command{wine, "reg"};
    if (version.empty()) {
        // Deleting a value that is not there fails too: only a value left behind counts.
        const auto query = RunProcess({wine, "reg", "query", "HKCU\\Software\\Wine", "/v", "Version"}, Environment(),
                                      std::chrono::seconds(60));
        if (query.exitCode != 0)
            return;
        command.insert(command.end(), {"delete", "HKCU\\Software\\Wine", "/v", "Version", "/f"});
    } else {
        command.insert(command.end(), {"add", "HKCU\\Software\\Wine", "/v", "Version", "/d", version, "/f"});
    }
    const auto result = RunProcess(command, Environment(), std::chrono::seconds(60));
    if (result.exitCode != 0)
        throw std::runtime_error("wine reg failed (" + std::to_string(result.exitCode) + "): " + result.errors);
}

std::map<std::string, std::string> WinePrefix::Environment() const
{
    return {{"WINEPREFIX", (folder / "prefix").string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"HOME", (folder / "home").string()},
            {"DISPLAY", display},
            // Wine reads the host's names and arguments in the locale's
            // character set: UTF-8, so that text of any script crosses intact.
            {"LC_ALL", "C.UTF-8"}};
}

fs::path WinePrefix::DriveC() const { return folder / "prefix" / "drive_c"; }

std::string WinePrefix::WindowsPath(const fs::path& inDriveC) const
{
    const std::string drive = DriveC().string();
    std::string path = inDriveC.string();
    if (path.compare(0, drive.size(), drive) != 0)
        throw std::invalid_argument(path + " is not on drive C:");
    path = "C:" + path.substr(drive.size());
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string WindowsBuildFolder()
{
    const char* folder = std::getenv("TELVORA_WINDOWS_APP_BUILD");
    return folder != nullptr ? folder : "";
}

} // namespace TestSupport
