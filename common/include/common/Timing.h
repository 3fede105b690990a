#pragma once
// Measures a stretch of code from construction to destruction and reports the
// duration to the log engine, category "timing", level "notice":
//
//     { Telvora::CTiming timing("Complete Scan", true); ... }  // "Complete Scan : 12 ms"
#include <cstdint>
#include <string>

namespace Telvora {

class CTiming
{
public:
    CTiming(const std::string& name, bool inMilliseconds);
    virtual ~CTiming();
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Time since construction, in milliseconds or microseconds (truncated).
    virtual int64_t Elapsed();
    // "ms" or "micros".
    virtual std::string Unit();

private:
    std::string name;
    bool inMilliseconds;
    int64_t start;    // 100-ns units since 1970
    int64_t stop = 0; // time of the last Elapsed
};

} // namespace Telvora
