#pragma once
// A file that the system itself keeps busy: a copy of a real program that is
// running. POSIX refuses to open it for writing (ETXTBSY) until the program
// has ended, which is how a held file shows there. POSIX only.
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "support/BackgroundProcess.h"

namespace TestSupport {

class BusyProgram
{
public:
    // Copies a program that sleeps to `copy` and runs it for `seconds`.
    BusyProgram(const boost::filesystem::path& copy, int seconds);

    // Whether the program has started within the time allowed (before that
    // the file is not busy yet, and opening it for writing would keep the
    // program from starting).
    bool Started() const { return started; }
    // Waits (bounded) for the program to end.
    bool Wait(std::chrono::milliseconds limit) { return process->Wait(limit); }
    // Ends the program now and waits (bounded) for that.
    bool End();

private:
    std::unique_ptr<BackgroundProcess> process;
    bool started = false;
};

} // namespace TestSupport
