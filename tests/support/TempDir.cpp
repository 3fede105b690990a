/*
 * Gives tests temporary folders, scoped environment variables and whole-file reading and writing.
 * TempDir and ScopedEnv do their work in the constructor and undo it in the destructor. ReadLines
 * is built on ReadFile, which returns the bytes untranslated.
 */
#include "support/TempDir.h"

#include "support/Environment.h"

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir(const std::string& prefix)
{
    // A new random name; create_directory fails on a name already taken, so a
    // folder made by anyone else is never reused.
    const boost::filesystem::path base = boost::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const boost::filesystem::path candidate = base / boost::filesystem::unique_path(prefix + "-%%%%-%%%%-%%%%");
        boost::system::error_code error;
        if (boost::filesystem::create_directory(candidate, error)) {
            // Replaces the permissions with owner-only access; a failure here is ignored and the
            // folder is used all the same.
            boost::filesystem::permissions(candidate, boost::filesystem::owner_all, error);
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir()
{
    boost::system::error_code ignored;
    // Make every folder writable again so that tests may drop permissions.
    for (boost::filesystem::recursive_directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) {
        // The iterator enters a folder only on the next increment, so access is restored before
        // its contents are listed. symlink_status does not follow links, which leaves the target
        // of a link alone.
        if (boost::filesystem::is_directory(it->symlink_status(ignored)))
            boost::filesystem::permissions(it->path(), boost::filesystem::owner_all, ignored);
    }
    boost::filesystem::remove_all(path, ignored);
}

ScopedEnv::ScopedEnv(const std::string& envName, const char* value) : name(envName)
{
    if (const char* old = std::getenv(name.c_str())) {
        // Tells a variable that was set but empty from one that was not set, which the destructor
        // has to unset again.
        hadValue = true;
        // Copied because the text getenv points to may change once the variable is set.
        oldValue = old;
    }
    SetEnv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    SetEnv(name, hadValue ? oldValue.c_str() : nullptr);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> ReadLines(const boost::filesystem::path& path)
{
    std::vector<std::string> lines;
    if (!boost::filesystem::exists(path))
        return lines;
    std::istringstream in(ReadFile(path));
    // A final line end adds no extra line: "a\nb\n" gives two lines, as does "a\nb".
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // a file written with Windows line ends
        lines.push_back(line);
    }
    return lines;
}

void WriteFile(const boost::filesystem::path& path, const std::string& content)
{
    // An ofstream creates the file but not its missing parent folders.
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << content;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace TestSupport
