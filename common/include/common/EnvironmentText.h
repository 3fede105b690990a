#pragma once
// Environment variables as UTF-8 (on Windows read in their UTF-16 form: the
// C library's getenv gives the ANSI code page's).
#include <string>

namespace Telvora {

// True with the value when the variable is set (an empty value included).
bool GetEnvironmentText(const std::string& name, std::string& value);

} // namespace Telvora
