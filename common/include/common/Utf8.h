#pragma once
// UTF-8 written and read by hand, so that the result does not depend on the
// process locale and the platform layer needs no library for it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Telvora {

// Appends the UTF-8 form (1 to 4 bytes) of `codePoint`, which must be at most
// U+10FFFF.
void AppendUtf8(std::string& out, uint32_t codePoint);

struct Utf8Sequence
{
    uint32_t codePoint = 0; // when valid
    size_t length = 1;      // bytes taken: the sequence, or as much of a bad one as was read
    bool valid = false;
};

// The sequence that starts at text[pos] (pos < text.size()). Overlong forms,
// surrogates, code points beyond U+10FFFF and cut-off sequences are not valid;
// a bad one covers its lead byte and the continuation bytes that followed it.
Utf8Sequence ReadUtf8(const std::string& text, size_t pos);

// UTF-16 code units to UTF-8, one unit at a time: a surrogate pair becomes its
// code point, a surrogate without its partner U+FFFD.
class Utf16ToUtf8
{
public:
    explicit Utf16ToUtf8(std::string& out) : out(out) {}
    void Add(uint32_t unit);
    // A high surrogate still waiting for its partner becomes U+FFFD.
    void Finish();

private:
    std::string& out;
    uint32_t pendingHigh = 0;
};

} // namespace Telvora
