/*
 * Tells whether a pinned publisher is a 40-digit hexadecimal thumbprint, ignoring spaces and
 * colons; only then is the output written, in upper case, so "ab:c1..." becomes "ABC1...".
 */
#include "common/Authenticode.h"

#include <cctype>

namespace Telvora {

bool IsThumbprint(const std::string& publisher, std::string& thumbprint)
{
    std::string digits;
    for (const char c : publisher) {
        if (c == ' ' || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (digits.size() != 40)
        return false;
    thumbprint = digits;
    return true;
}

} // namespace Telvora
