/*
 * Tests and servers share one file system here, so paths stay unchanged.
 */
#include "support/HostPath.h"

namespace TestSupport {

std::string HostPath(const boost::filesystem::path& path) { return path.string(); }

std::string HostProgram(const std::string& hostProgram) { return hostProgram; }

} // namespace TestSupport
