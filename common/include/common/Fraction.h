#pragma once
// Progress as a fraction from 0 to 1.
#include <cstdint>

namespace Telvora {

// `part` of `whole`, kept within 0 to 1: 0 when the whole is unknown (zero or
// less) or nothing is there yet, 1 when the part reaches or passes the whole
// (a server that sends more than it announced).
inline double Fraction(int64_t part, int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return 0.0;
    if (part >= whole)
        return 1.0;
    return static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace Telvora
