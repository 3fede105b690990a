#pragma once
// The quoted path text of log records: the path between double quotes, with
// every double quote or ampersand inside it preceded by an ampersand.
#include <boost/filesystem/path.hpp>
#include <string>

namespace Telvora {

std::string QuotedPath(const std::string& path);
std::string QuotedPath(const boost::filesystem::path& path);

} // namespace Telvora
