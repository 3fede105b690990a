#pragma once
// A throw-away Wine prefix in which the Linux tests run programs of the Windows
// build. Booting one takes about ten seconds, so a test suite makes one and its
// cases share it; its server is kept running between them (each program started
// would otherwise start it again with the prefix's services).
#include <boost/filesystem/path.hpp>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace TestSupport {

class WinePrefix
{
public:
    // Boots the prefix for programs showing their windows on `display`. Throws
    // when Wine does not come up.
    explicit WinePrefix(const std::string& display);
    // Stops this prefix's server and with it every program still running in it.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // The variables for `wine`: this prefix, its display, no debug output, no
    // offer to install Mono or Gecko, a home folder of its own, and a UTF-8 locale.
    std::map<std::string, std::string> Environment() const;

    // The Windows version the prefix reports to the programs started after
    // this (HKCU\Software\Wine, value Version: "win10", "win7"...); empty for
    // Wine's default. Throws when the registry cannot be written.
    void SetWindowsVersion(const std::string& version) const;

    // The user's Internet Settings set to a direct connection without automatic
    // detection, which a fresh prefix has on: no program of a test then looks
    // for a proxy on the network (a "wpad" name lookup). Set at the boot.
    void UseDirectConnection() const;

    // The prefix's C: drive and the user's profile folder on it, as host paths.
    boost::filesystem::path DriveC() const;
    const boost::filesystem::path& Profile() const { return profile; }
    // The Windows name ("C:\...") of a host path inside DriveC().
    std::string WindowsPath(const boost::filesystem::path& inDriveC) const;

private:
    TempDir folder{"wineprefix"};
    std::string display;
    boost::filesystem::path profile;
};

// The Windows build's top folder named by TELVORA_WINDOWS_APP_BUILD; empty when
// the variable is unset.
std::string WindowsBuildFolder();

} // namespace TestSupport
