/*
 * Builds texts by repeating one character: depth 2 around 1 gives [[1]], and size 5 gives three x
 * in quotes.
 */
#include "support/HostileJson.h"

namespace TestSupport {

std::string NestedArrays(size_t depth, const std::string& inner)
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string OpenBrackets(size_t depth) { return std::string(depth, '['); }

std::string StringOfSize(size_t size) { return "\"" + std::string(size - 2, 'x') + "\""; }

} // namespace TestSupport
