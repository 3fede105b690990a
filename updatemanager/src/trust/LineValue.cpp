/*
 * Scans a text byte by byte and refuses it at the first ASCII control character.
 */
#include "trust/LineValue.h"

namespace Telvora {
namespace UpdateManager {

bool IsLineValue(const std::string& text)
{
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not become negative and fail the test.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
