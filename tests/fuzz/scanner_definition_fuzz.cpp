// libFuzzer target: the scanner definition file as arbitrary bytes, read by
// LocalScanner from a temporary file. Only the reading is fuzzed: the rules'
// paths come from the input, and searching would open whatever they name.
#include "scanner/LocalScanner.h"
#include "ScratchFolder.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Records of rejected input would only slow the run down.
    static const bool quiet = (boost::log::core::get()->set_logging_enabled(false), true);
    (void)quiet;
    namespace fs = boost::filesystem;
    static const ScratchFolder folder("scanner-fuzz");
    const fs::path file = folder.Path() / "definition.json";
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Telvora::UpdateManager::LocalScanner scanner(file);
    return 0;
}
