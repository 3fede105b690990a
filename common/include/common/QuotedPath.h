#pragma once
// The quoted path text of log records: the path between double quotes, with
// every double quote or ampersand inside it preceded by an ampersand. Path
// objects of the path library: common/PathText.h.
#include <string>

namespace Telvora {

std::string QuotedPath(const std::string& path);

} // namespace Telvora
