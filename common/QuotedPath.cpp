/*
 * Quotes a path for messages, putting & before an inner quote or &: a"b&c becomes "a&"b&&c".
 */
#include "common/QuotedPath.h"

namespace Telvora {

std::string QuotedPath(const std::string& path)
{
    std::string text;
    text.reserve(path.size() + 2);
    text.push_back('"');
    for (char c : path) {
        if (c == '"' || c == '&')
            text.push_back('&');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

} // namespace Telvora
