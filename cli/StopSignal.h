#pragma once
// Ctrl-C and SIGTERM as a request to stop cleanly: the first one sets a flag
// that the command's loop reads; a second one ends the process at once.

namespace Telvora {
namespace Cli {

// Installs the handlers for SIGINT and SIGTERM while the object lives.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool Requested() const;
};

} // namespace Cli
} // namespace Telvora
