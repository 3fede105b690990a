#include "support/ChildProcess.h"

#include "support/WaitUntil.h"

namespace TestSupport {

// Running() reaps the child on either platform; waiting is asking it until it
// says no or the time is up.
bool ChildProcess::Wait(std::chrono::milliseconds limit)
{
    return WaitUntil([this] { return !Running(); }, limit);
}

} // namespace TestSupport
