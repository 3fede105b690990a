// libFuzzer target: the confirm file beside an installer, read by UpdateStatus
// and (for its checksum) by Run, as arbitrary bytes.
#include "install/Installer.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Records of rejected input would only slow the run down.
    static const bool quiet = (boost::log::core::get()->set_logging_enabled(false), true);
    (void)quiet;
    using namespace Telvora::UpdateManager;
    namespace fs = boost::filesystem;
    static const fs::path folder = fs::temp_directory_path() / ("confirm-fuzz-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path installer = folder / "setup.exe";
    std::ofstream(installer.string(), std::ios::binary) << "#!/bin/false\n";
    std::ofstream(installer.string() + ".confirm", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Installer record("http://host/setup.exe", installer, UpdateNeeded, "not_installed", "2.0");
    (void)record.GetStatus();
    return 0;
}
