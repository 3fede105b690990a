#pragma once
// The process-wide limit on waiting for a file another program holds,
// shortened for one test and put back afterwards.
#include <chrono>

#include "common/SharingRetry.h"

namespace TestSupport {

class ScopedSharingLimit
{
public:
    explicit ScopedSharingLimit(std::chrono::milliseconds limit)
        : previous(Telvora::DefaultSharingRetryPolicy().limit)
    {
        Telvora::SetSharingRetryLimit(limit);
    }
    ~ScopedSharingLimit() { Telvora::SetSharingRetryLimit(previous); }
    ScopedSharingLimit(const ScopedSharingLimit&) = delete;
    ScopedSharingLimit& operator=(const ScopedSharingLimit&) = delete;

private:
    std::chrono::milliseconds previous;
};

} // namespace TestSupport
