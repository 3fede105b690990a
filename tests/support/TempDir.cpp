#include "support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace TestSupport {

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (boost::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path = buffer.data();
}

TempDir::~TempDir()
{
    boost::system::error_code ignored;
    // Make every folder writable again so that tests may drop permissions.
    for (boost::filesystem::recursive_directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) {
        if (boost::filesystem::is_directory(it->symlink_status(ignored)))
            boost::filesystem::permissions(it->path(), boost::filesystem::owner_all, ignored);
    }
    boost::filesystem::remove_all(path, ignored);
}

ScopedEnv::ScopedEnv(const std::string& envName, const char* value) : name(envName)
{
    if (const char* old = std::getenv(name.c_str())) {
        hadValue = true;
        oldValue = old;
    }
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const boost::filesystem::path& path, const std::string& content)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << content;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace TestSupport
