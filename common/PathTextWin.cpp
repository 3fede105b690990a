/*
 * Converts between UTF-8 text and Boost paths by way of wide strings, the native form on Windows.
 */
#include "common/PathText.h"

#include "common/TextConversion.h"

namespace Telvora {

boost::filesystem::path PathFromUtf8(const std::string& text)
{
    return boost::filesystem::path(Widen(text));
}

std::string Utf8FromPath(const boost::filesystem::path& path)
{
    return Narrow(path.wstring());
}

} // namespace Telvora
