/*
 * Splits and tests URL text by plain character searches, without a full parse or any decoding.
 * HasAtPastAuthority relies on HasScheme to know where the authority starts.
 */
#include "http/Url.h"

#include "common/Text.h"

namespace Telvora {
namespace UpdateManager {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool HasScheme(const std::string& url)
{
    if (url.empty() || !IsAsciiLetter(url[0]))
        return false;
    size_t end = 1;
    while (end < url.size() && IsSchemeCharacter(url[end]))
        ++end;
    // At the end of the text this compares an empty rest and yields false.
    return url.compare(end, 3, "://") == 0;
}

std::string WithHttpScheme(const std::string& url)
{
    if (StartsWithNoCase(url, "http:/") || StartsWithNoCase(url, "https:/"))
        return url;
    return "http://" + url;
}

bool HasAtPastAuthority(const std::string& url)
{
    const size_t start = HasScheme(url) ? url.find("://") + 3 : 0;
    const size_t at = url.rfind('@');
    return at != std::string::npos && at > start && url.find_first_of("/?#", start) < at;
}

UserInfo SplitUserInfo(const std::string& userInfo)
{
    const size_t colon = userInfo.find(':');
    if (colon == std::string::npos)
        return {userInfo, ""};
    return {userInfo.substr(0, colon), userInfo.substr(colon + 1)};
}

} // namespace UpdateManager
} // namespace Telvora
