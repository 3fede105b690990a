// Paths here are byte strings, handed on unchanged.
#include "common/PathText.h"

namespace Telvora {

boost::filesystem::path PathFromUtf8(const std::string& text)
{
    return boost::filesystem::path(text);
}

std::string Utf8FromPath(const boost::filesystem::path& path)
{
    return path.string();
}

} // namespace Telvora
