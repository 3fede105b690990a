#pragma once
// The version of a file, read from the fixed file information of its version
// resource.
#include <string>

namespace Telvora {

// Fills `version` with "a.b.c.d" and returns true; returns false (leaving
// `version` as it was) for a folder, a missing file or a file without a
// readable version resource.
bool ReadFileVersion(const std::string& path, std::string& version);

} // namespace Telvora
