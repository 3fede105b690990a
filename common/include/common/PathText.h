#pragma once
// Paths of the path library to and from the program's UTF-8 text. On Windows
// the library holds paths as UTF-16 and its own narrow form is the ANSI code
// page, so neither path(std::string) nor path::string() may be used for a path
// that reaches the system; these convert without it and without changing any
// process-wide locale (the library lives inside other programs).
#include <boost/filesystem/path.hpp>

#include <string>
#include <type_traits>

#include "common/QuotedPath.h"

namespace Telvora {

boost::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const boost::filesystem::path& path);

// The quoted log text of a path object.
template <class Path, std::enable_if_t<std::is_same<Path, boost::filesystem::path>::value, int> = 0>
std::string QuotedPath(const Path& path)
{
    return QuotedPath(Utf8FromPath(path));
}

} // namespace Telvora
