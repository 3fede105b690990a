#pragma once
// Building blocks of hostile JSON documents for the readers' tests.
#include <cstddef>
#include <string>

namespace TestSupport {

// `inner` inside `depth` arrays: "[[[" + inner + "]]]".
std::string NestedArrays(size_t depth, const std::string& inner = "");

// `depth` opening brackets and nothing else: the text that overflows a
// recursive parser's stack.
std::string OpenBrackets(size_t depth);

// A JSON string of exactly `size` bytes, quotes included (size >= 2).
std::string StringOfSize(size_t size);

} // namespace TestSupport
