#pragma once
// Test servers (nginx, tinyproxy) are programs of the build machine. Under Wine
// the test programs start them on the host, so paths written into their
// configuration and their program paths must be the host's.
#include <boost/filesystem/path.hpp>
#include <string>

namespace TestSupport {

// The host's path of a file this program names by `path`.
std::string HostPath(const boost::filesystem::path& path);

// The path under which this program starts the host's program `hostProgram`
// (an absolute path of the host).
std::string HostProgram(const std::string& hostProgram);

} // namespace TestSupport
