#pragma once
// Text from outside (names, versions, URLs from a server) shown on a terminal or
// written into a log line: control characters made visible, so that no text can
// start a new line, move the cursor or send a terminal escape sequence. A tab
// does none of these and is kept.
#include <string>

namespace Telvora {

// `text` with every control character but the tab escaped: "\n" and "\r" for
// those two, "\xHH" for the other bytes 0x00-0x1F and 0x7F and for the bytes
// 0x80-0x9F that are not part of a valid UTF-8 sequence, "\u0080" to "\u009f"
// for the C1 controls written in UTF-8. Everything else, valid UTF-8 letters,
// backslashes and other bytes, is left as it is.
std::string EscapeControlCharacters(const std::string& text);

// Whether `text` holds nothing that EscapeControlCharacters would change.
bool HasNoControlCharacters(const std::string& text);

// `json`, a JSON text written as UTF-8 whose structure is plain ASCII, with the
// bytes inside its strings that a terminal could act on or that are not UTF-8
// written as \u escapes: DEL and the C1 controls, and each byte that is not
// part of a valid UTF-8 sequence (taken as the character of the same number).
// The escapes below 0x20 are the JSON writer's; they are not touched.
std::string EscapeJsonControlCharacters(const std::string& json);

} // namespace Telvora
