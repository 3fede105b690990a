// UTF-8 <-> UTF-16 through the system's own converter, never the ANSI code page.
#include "common/TextConversion.h"

#include <windows.h>

#include <climits>

namespace Telvora {
namespace {

// `flags` 0 replaces what cannot be converted with U+FFFD; the strict flags
// make the whole conversion fail instead.
bool ToUtf8(const std::wstring& text, DWORD flags, std::string& out)
{
    // The system's converter takes lengths as int.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return false;
    const int length = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted or written.
    const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    // Empty text ends up here too, because the converter returns 0 for a length of 0.
    if (size <= 0)
        return false;
    std::string converted(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text.data(), length, &converted[0], size, nullptr, nullptr) != size)
        return false;
    // Assigned only after both calls succeed, so out keeps its old value on failure.
    out = std::move(converted);
    return true;
}

bool ToUtf16(const std::string& text, DWORD flags, std::wstring& out)
{
    if (text.size() > static_cast<size_t>(INT_MAX))
        return false;
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (size <= 0)
        return false;
    std::wstring converted(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, text.data(), length, &converted[0], size) != size)
        return false;
    out = std::move(converted);
    return true;
}

} // namespace

std::string Narrow(const std::wstring& text)
{
    std::string out;
    // The result can be ignored: out starts empty and stays so on failure, which is also the right
    // answer for empty text.
    ToUtf8(text, 0, out);
    return out;
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    ToUtf16(text, 0, out);
    return out;
}

bool NarrowExactly(const std::wstring& text, std::string& out)
{
    // Tested separately because the strict flag accepts a zero character as valid.
    if (text.find(L'\0') != std::wstring::npos)
        return false;
    // Handled here because ToUtf8 would report empty text as a failure.
    if (text.empty()) {
        out.clear();
        return true;
    }
    // An unpaired surrogate makes this fail instead of becoming U+FFFD.
    return ToUtf8(text, WC_ERR_INVALID_CHARS, out);
}

bool WidenExactly(const std::string& text, std::wstring& out)
{
    if (text.find('\0') != std::string::npos)
        return false;
    // As in NarrowExactly, empty text must not reach the converter.
    if (text.empty()) {
        out.clear();
        return true;
    }
    return ToUtf16(text, MB_ERR_INVALID_CHARS, out);
}

} // namespace Telvora
