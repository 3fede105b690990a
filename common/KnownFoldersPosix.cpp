// POSIX known folders: the home folder, the XDG user directories and fixed
// machine folders (see the README for the mapping).
#include "common/KnownFolders.h"

#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <cstdlib>

namespace Telvora {
namespace {

// HOME comes first; the password database is asked only when the variable is unset or empty. An
// empty result means that neither names a folder, and the callers test for it.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to give, and 16384 bytes are used then. The strings
    // of entry point into this buffer, so the folder has to be copied into the result before
    // returning.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] != '\0')
        return result->pw_dir;
    return {};
}

// An XDG base directory: the variable when it holds an absolute path (a
// relative value is ignored, as the XDG rules ask), else its default below home.
std::string BaseDirectory(const char* variable, const std::string& home, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    // Without a home the default would land at the root, as "/.config", so the result stays empty
    // instead.
    if (home.empty())
        return {};
    return home + "/" + fallback;
}

std::string ConfigHome(const std::string& home) { return BaseDirectory("XDG_CONFIG_HOME", home, ".config"); }

// Reads one entry (e.g. XDG_DOWNLOAD_DIR) of user-dirs.dirs. Values are
// "$HOME/relative" or an absolute path, in double quotes, with backslash escapes.
bool ReadUserDir(const std::string& home, const std::string& key, std::string& out)
{
    const std::string configHome = ConfigHome(home);
    if (configHome.empty())
        return false;
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // Only the beginning is compared, so XDG_DESKTOP_DIR_OLD also gets past this test when
        // XDG_DESKTOP_DIR is wanted; the check for '=' below then rejects it.
        if (line.compare(start, key.size(), key) != 0)
            continue;
        size_t pos = start + key.size();
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '"')
            continue;
        ++pos;
        std::string value;
        bool closed = false;
        for (; pos < line.size(); ++pos) {
            char c = line[pos];
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the value.
            if (c == '\\' && pos + 1 < line.size()) {
                value.push_back(line[++pos]);
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value.push_back(c);
            }
        }
        // A line without its closing quote is skipped as a whole; a later line with the same key
        // can still answer.
        if (!closed)
            continue;
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home.empty())
                continue;
            // The five characters of "$HOME" are replaced and the slash after them stays: with
            // home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        // Trailing slashes are dropped, but a lone "/" is kept so that the root does not turn into
        // an empty path.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        out = value;
        return true;
    }
    return false;
}

// An entry in the user's file wins over the default. With no entry and home "/home/u", the desktop
// becomes "/home/u/Desktop". Even without a home an absolute entry can be found, if
// XDG_CONFIG_HOME leads to the file.
bool UserDir(const char* key, const char* fallback, std::string& out)
{
    const std::string home = HomeFolder();
    std::string path;
    if (ReadUserDir(home, key, path)) {
        out = path;
        return true;
    }
    if (home.empty())
        return false;
    out = home + "/" + fallback;
    return true;
}

} // namespace

// out is written only when true is returned.
bool GetKnownFolderPath(KnownFolder folder, std::string& out)
{
    switch (folder) {
    case KnownFolder::Profile: {
        std::string home = HomeFolder();
        if (home.empty())
            return false;
        out = home;
        return true;
    }
    case KnownFolder::Desktop:
        return UserDir("XDG_DESKTOP_DIR", "Desktop", out);
    case KnownFolder::Downloads:
        return UserDir("XDG_DOWNLOAD_DIR", "Downloads", out);
    case KnownFolder::ProgramFilesX86:
    case KnownFolder::ProgramFilesX64:
        out = "/opt";
        return true;
    case KnownFolder::ProgramData:
        out = "/var/lib";
        return true;
    }
    // Reached only by a value that has no case above.
    return false;
}

std::string GetModulePath()
{
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// The result ends with a slash, so a file name can be appended directly, as the log does with
// "log.conf".
std::string DataFolder()
{
    const std::string configHome = ConfigHome(HomeFolder());
    if (configHome.empty())
        return {};
    return configHome + "/telvora/";
}

// The base and the name below it are stored apart; joined by OwnFolder::Path they give
// "/home/u/.local/state/telvora" when XDG_STATE_HOME is not set.
bool GetStateFolder(OwnFolder& out)
{
    const std::string base = BaseDirectory("XDG_STATE_HOME", HomeFolder(), ".local/state");
    if (base.empty())
        return false;
    out = OwnFolder{base, {"telvora"}};
    return true;
}

// Fails only when there is neither a usable XDG_CACHE_HOME nor a home folder; out is then left
// unchanged.
bool GetStagingFolder(OwnFolder& out)
{
    const std::string base = BaseDirectory("XDG_CACHE_HOME", HomeFolder(), ".cache");
    if (base.empty())
        return false;
    out = OwnFolder{base, {"telvora", "updater"}};
    return true;
}

} // namespace Telvora
