#pragma once
// Virus scanners, indexers and backup programs open a file as soon as it is
// written, often without sharing it. Until they let go, opening, renaming or
// deleting it fails with a sharing or lock violation (on Windows), or with a
// busy file (POSIX). Such a failure passes: the operation is tried again with
// growing pauses for a bounded time. Any other failure is final at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Telvora {

// A system error number: GetLastError's value on Windows, errno on POSIX; 0 is none.
using SystemError = uint32_t;

// Whether `error` says that another program holds the file for now: on Windows
// a sharing or lock violation, or a file whose deletion is still pending; on
// POSIX a busy file or a running program's file.
bool IsSharingViolation(SystemError error);

// The error of the system call that failed last on this thread. On Windows an
// access denial that the system gave for a file whose deletion is pending comes
// back as ERROR_DELETE_PENDING, so that it is told apart from a real denial.
SystemError LastSystemError();

// The system's own text for `error` ("error N" when it has none).
std::string SystemErrorText(SystemError error);

struct SharingRetryPolicy
{
    std::chrono::milliseconds firstPause{50};
    std::chrono::milliseconds longestPause{1000}; // pauses double up to this
    std::chrono::milliseconds limit{10000};       // from the first attempt
};

// The policy of every site: a scanner done with one file lets go within seconds.
SharingRetryPolicy DefaultSharingRetryPolicy();
// Changes the limit of DefaultSharingRetryPolicy for the whole process (tests
// shorten it so that a file held "past the limit" needs no long wait).
void SetSharingRetryLimit(std::chrono::milliseconds limit);

// Time as the retry sees it, so that tests can run it on a clock of their own.
class RetryClock
{
public:
    virtual ~RetryClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual void Pause(std::chrono::milliseconds pause) = 0;
};

// The steady clock and a real sleep.
RetryClock& SteadyRetryClock();

struct SharingOutcome
{
    SystemError error = 0; // of the last attempt; 0 when it succeeded
    int attempts = 0;
    std::chrono::milliseconds waited{0};

    bool Succeeded() const { return error == 0; }
    // Failed because the file was still held when the limit came.
    bool StillHeld() const { return IsSharingViolation(error); }
    // For a record: the system's text, and for a file still held, that and how
    // long it was waited for ("held by another program for 10 s: ...").
    std::string Describe() const;
};

// Calls `attempt`, which returns 0 when it succeeded and the system error of
// its failure otherwise, until it succeeds, fails with an error that is not a
// sharing violation, or `policy.limit` has passed since the first call. The
// last pause is cut short so that the limit is kept.
SharingOutcome RetryWhileHeld(const std::function<SystemError()>& attempt,
                              const SharingRetryPolicy& policy = DefaultSharingRetryPolicy(),
                              RetryClock& clock = SteadyRetryClock());

} // namespace Telvora
