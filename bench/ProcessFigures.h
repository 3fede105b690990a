#pragma once
// What the benchmark programs read of their own process: entries of a /proc
// folder (threads, open descriptors) and the resident set size.
#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace BenchSupport {

inline int CountEntries(const char* folder)
{
    int count = 0;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it)
        ++count;
    return count;
}

// VmRSS of this process in KiB; -1 when it cannot be read.
inline long RssKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace BenchSupport
