// libFuzzer target: "log.conf" text as arbitrary bytes, through the log
// engine's parser, then a few lookups of what it enabled.
#include "common/Log.h"
#include "ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The engine reads its own "log.conf" from the data folder once; a fresh HOME
// keeps the user's configuration and folders out of the run (removed at exit).
CLog& Engine()
{
    static const ScratchFolder folder("log-conf-fuzz");
    static CLog* engine = [] {
        const boost::filesystem::path& home = folder.Path();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        return CLog::Instance();
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLog& engine = Engine();
    // The parser echoes every line on std::cout; no buffer keeps the run quiet.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    engine.ParseConf(text);
    for (const char* category : {"app", "timing", "", "http"})
        for (int level = -1; level <= CLog::kLevelCount; ++level)
            (void)engine.IsEnabled(category, level);
    std::cout.rdbuf(saved);
    std::cout.clear();
    return 0;
}
