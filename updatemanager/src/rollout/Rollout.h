#pragma once
// Staged rollouts: a release record may name the share of installations that
// are offered it. Each installation has a bucket, a random 64-bit number drawn
// once; a release staged to P % is offered to the buckets in the lowest P % of
// the range, so that raising P only ever adds installations and P = 0 halts it
// for everyone who has not taken it yet. No I/O here.
#include <cstdint>
#include <optional>
#include <string>

namespace Telvora {
namespace UpdateManager {

// The percentage of a record's "rollout_percent": a whole number from 0 to
// 100 in decimal digits with no sign, blank or leading zero (the one form the
// signed text allows). None for anything else.
std::optional<unsigned> ParseRolloutPercent(const std::string& text);

// Whether an installation in `bucket` is offered a release staged to
// `percent` (at most 100): never at 0, always at 100.
bool RolloutOffers(uint64_t bucket, unsigned percent);

} // namespace UpdateManager
} // namespace Telvora
