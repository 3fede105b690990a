#include "rollout/Rollout.h"

namespace Telvora {
namespace UpdateManager {

std::optional<unsigned> ParseRolloutPercent(const std::string& text)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    if (value > 100)
        return std::nullopt;
    return value;
}

bool RolloutOffers(uint64_t bucket, unsigned percent)
{
    // The bucket's upper 32 bits as a share of 2^32, compared without
    // rounding: high * 100 stays far below 2^64.
    const uint64_t high = bucket >> 32;
    return high * 100 < static_cast<uint64_t>(percent) << 32;
}

} // namespace UpdateManager
} // namespace Telvora
