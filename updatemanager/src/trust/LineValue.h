#pragma once
// The texts made of "name=value" lines (the signed texts of releases and keys
// documents, the state files) must not let a value start a line of its own.
#include <string>

namespace Telvora {
namespace UpdateManager {

// Whether `text` can stand as one such value: no control character (bytes
// 0x00 to 0x1F and 0x7F), so no line break that could forge a line.
bool IsLineValue(const std::string& text);

} // namespace UpdateManager
} // namespace Telvora
