#pragma once
// Registry values that a test needs, there for as long as the object lives.
// POSIX has no registry: the values go into a registry file in regedit's
// export format in the test's folder, which the library is told to read.
// Windows reads its own registry: the values are written there, and the keys
// the object made are deleted afterwards (in keys that existed, only its values).
#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

struct RegistryValue
{
    std::string key;  // root included: "HKEY_LOCAL_MACHINE\\SOFTWARE\\..."
    std::string name;
    std::string text;
    bool expandable = false; // REG_EXPAND_SZ instead of REG_SZ
};

class ScopedRegistry
{
public:
    ScopedRegistry(const boost::filesystem::path& folder, const std::vector<RegistryValue>& values);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    struct Written;
    std::unique_ptr<Written> written;
};

} // namespace TestSupport
