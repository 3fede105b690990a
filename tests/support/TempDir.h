#pragma once
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "updater-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& Path() const { return path; }
    std::string Str() const { return path.string(); }
    boost::filesystem::path operator/(const std::string& child) const { return path / child; }

private:
    boost::filesystem::path path;
};

// Sets (or with nullptr unsets) an environment variable and restores it on destruction.
class ScopedEnv
{
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};

std::string ReadFile(const boost::filesystem::path& path);
// The file's lines, without their line ends; none when the file does not exist.
std::vector<std::string> ReadLines(const boost::filesystem::path& path);
void WriteFile(const boost::filesystem::path& path, const std::string& content);

} // namespace TestSupport
