#pragma once
// Narrow <-> wide text for registry names and values. Narrow text is the
// ANSI code page on Windows and UTF-8 elsewhere.
#include <string>

namespace Telvora {

// Characters that cannot be converted become '?' (narrow) or U+FFFD (wide).
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

} // namespace Telvora
