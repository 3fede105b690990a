// libFuzzer target: the confirm file beside an installer, read by UpdateStatus
// and (for its checksum) by Run, as arbitrary bytes.
#include "install/Installer.h"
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
    using namespace Telvora::UpdateManager;
    namespace fs = boost::filesystem;
    static const ScratchFolder folder("confirm-fuzz");
    const fs::path installer = folder.Path() / "setup.exe";
    std::ofstream(installer.string(), std::ios::binary) << "#!/bin/false\n";
    std::ofstream(installer.string() + ".confirm", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Installer record("http://host/setup.exe", installer, ProductStatus::UpdateNeeded, "not_installed", "2.0");
    (void)record.GetStatus();
    return 0;
}
