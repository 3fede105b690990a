#include "http/RequestDeadline.h"

#include <algorithm>

#include <Poco/Exception.h>

namespace Telvora {
namespace UpdateManager {

RequestDeadline::RequestDeadline(Poco::Timespan perRead) : perRead(perRead) {}

void RequestDeadline::Start(std::chrono::milliseconds budget)
{
    running = true;
    end = Clock::now() + budget;
}

void RequestDeadline::Stop() { running = false; }

bool RequestDeadline::Passed() const { return running && Clock::now() >= end; }

Poco::Timespan RequestDeadline::NextWait() const
{
    if (!running)
        return perRead;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    if (left <= 0)
        throw Poco::TimeoutException();
    // Whole milliseconds at least: a socket time-out of 0 would mean none at all.
    return std::min(perRead, Poco::Timespan(std::max<Poco::Timespan::TimeDiff>(left, 1000)));
}

} // namespace UpdateManager
} // namespace Telvora
