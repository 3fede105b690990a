#pragma once
// The quoted path text of log records: the path between double quotes, with
// every double quote or ampersand inside it preceded by an ampersand.
#include <string>
#include <utility>

namespace Telvora {

std::string QuotedPath(const std::string& path);

// A path object of the path library (anything with string()).
template <class Path, class = decltype(std::declval<const Path&>().string())>
std::string QuotedPath(const Path& path)
{
    return QuotedPath(path.string());
}

} // namespace Telvora
