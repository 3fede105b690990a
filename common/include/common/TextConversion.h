#pragma once
// Text inside the program is UTF-8 on every platform. These are the one
// conversion between it and the platform's wide text: UTF-16 on Windows (what
// every W call takes), UTF-32 elsewhere.
#include <string>

namespace Telvora {

// Lossless for valid text. What has no equivalent (an unpaired surrogate, a
// bad UTF-8 sequence) becomes U+FFFD, so the result is fit to show or log but
// may name something else: text that names a file, a program or a registry
// value goes through the exact forms below.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

// The same conversions, refusing instead of replacing: false, with `out`
// unchanged, when the text holds anything without an exact equivalent or a
// zero character (which would end the text early at a C interface).
bool NarrowExactly(const std::wstring& text, std::string& out);
bool WidenExactly(const std::string& text, std::wstring& out);

} // namespace Telvora
