/*
 * Keeps, for each server, a time before which it is held and a count of its failures in a row, in
 * one map guarded by one mutex. HeldUntil reads the time that Hold and Failed have set. Both can
 * only move that time later, and Answered clears the count but leaves the time, so a hold outlasts
 * a success.
 */
#include "http/ServerBackoff.h"

#include <algorithm>

namespace Telvora {
namespace UpdateManager {

std::chrono::milliseconds FailurePause(unsigned failures, double unit)
{
    if (failures < 2)
        return std::chrono::milliseconds(0);
    // Doubling stops at the cap long before the shift could overflow.
    std::chrono::milliseconds bound = kFirstFailurePause;
    // Four failures double the bound twice, from 2 to 8 seconds; eleven reach 1024 seconds, which
    // the cap below cuts to 900.
    for (unsigned n = 2; n < failures && bound < kLongestFailurePause; ++n)
        bound *= 2;
    bound = std::min<std::chrono::milliseconds>(bound, kLongestFailurePause);
    const double share = std::clamp(unit, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<int64_t>(share * static_cast<double>(bound.count())));
}

ServerBackoff& ServerBackoff::Process()
{
    static ServerBackoff table;
    return table;
}

std::optional<ServerBackoff::Clock::time_point> ServerBackoff::HeldUntil(const std::string& server,
                                                                          Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = servers.find(server);
    if (found == servers.end() || found->second.until <= now)
        return std::nullopt;
    return found->second.until;
}

void ServerBackoff::Hold(const std::string& server, Clock::time_point until)
{
    std::lock_guard<std::mutex> lock(mutex);
    Entry& entry = servers[server];
    entry.until = std::max(entry.until, until);
}

void ServerBackoff::Failed(const std::string& server, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex);
    Entry& entry = servers[server];
    if (entry.failures < 64)
        ++entry.failures;
    // Drawing changes the generator's state, so it must happen under the lock.
    const double unit = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    entry.until = std::max(entry.until, now + FailurePause(entry.failures, unit));
}

void ServerBackoff::Answered(const std::string& server)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = servers.find(server);
    if (found != servers.end())
        found->second.failures = 0;
}

} // namespace UpdateManager
} // namespace Telvora
