#pragma once
// Replacing a small file's contents all at once: readers see either the old
// file or the whole new one, never a half-written one.
#include <boost/filesystem/path.hpp>
#include <string>

namespace Telvora {

// Writes `contents` to a new temporary file in the target's folder (created
// exclusively, so a link planted under its name is never followed), flushes it
// to the disk and renames it over `target`. A symbolic link at `target` is
// replaced by the new file, never written through. On failure the target is
// left as it was, the temporary file is removed, `error` tells why and the
// result is false.
bool ReplaceFileAtomically(const boost::filesystem::path& target, const std::string& contents, std::string& error);

// The name of the temporary file used for `target`: beside it, with a random part.
boost::filesystem::path TemporaryFileFor(const boost::filesystem::path& target);

} // namespace Telvora
