#pragma once
// Small text helpers for names and settings read from files and the
// environment. ASCII only: letters outside it are compared as they are, and
// the result does not depend on the process locale.
#include <string>
#include <vector>

namespace Telvora {

// Whether `a` and `b` are equal when ASCII letters are compared without regard
// to case (registry key and value names, hive headers).
bool EqualsNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix);

// `text` with its ASCII letters in lower (upper) case and every other byte as
// it is (scheme, host and variable names).
std::string ToLowerAscii(std::string text);
std::string ToUpperAscii(std::string text);

// `text` without the characters of `blanks` at its start and end.
std::string Trim(const std::string& text, const char* blanks = " \t");

// The non-empty pieces of `text` between characters of `separators`, in order.
std::vector<std::string> SplitTokens(const std::string& text, const char* separators = " \t");

} // namespace Telvora
