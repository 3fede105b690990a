#pragma once
// When a server that answered 429 or 503 may be asked again, from the text of
// its Retry-After header: a number of seconds or an HTTP date. No I/O, so
// that every form a server may send is tested on its own.
#include <chrono>
#include <optional>
#include <string>

namespace Telvora {
namespace UpdateManager {

// The longest pause a server may ask for: one beyond it is cut to it, so that
// a wrong or hostile answer cannot silence the updater for good.
constexpr std::chrono::hours kLongestRetryAfter{24};

// The time named by `value` received at `now`: delay-seconds (decimal digits
// only) added to `now`, or an HTTP date (IMF-fixdate, or the obsolete RFC 850
// and asctime forms) as it stands; a time already past is `now`. Cut to
// `now` + kLongestRetryAfter. None when `value` is neither form.
std::optional<std::chrono::system_clock::time_point> ParseRetryAfter(const std::string& value,
                                                                      std::chrono::system_clock::time_point now);

// `time` as an RFC 3339 UTC text to the second, for records and messages.
std::string RetryTimeText(std::chrono::system_clock::time_point time);

} // namespace UpdateManager
} // namespace Telvora
