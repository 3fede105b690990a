#include "StopSignal.h"

#include <csignal>

namespace Telvora {
namespace Cli {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int signal)
{
    stopRequested = 1;
    // A second signal while the downloads wind down is not caught.
    std::signal(signal, SIG_DFL);
}

} // namespace

StopSignal::StopSignal()
{
    stopRequested = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

StopSignal::~StopSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool StopSignal::Requested() const { return stopRequested != 0; }

} // namespace Cli
} // namespace Telvora
