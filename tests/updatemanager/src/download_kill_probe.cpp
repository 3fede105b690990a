// Starts a download of one product through the update manager and kills itself
// (SIGKILL, as a crash or a killed process would end) once the installer file
// on disk holds at least the given number of bytes.
//   download_kill_probe RESOURCES_HOST SKU BYTES
// Exits 2 when the download ends before that, 3 after 60 s.
#include "UpdateManager.h"
#include "support/WaitUntil.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    using namespace Telvora::UpdateManager;
    if (argc != 4)
        return 1;
    const std::string sku = argv[2];
    const uintmax_t killAt = std::strtoull(argv[3], nullptr, 10);
    UpdateManager manager("", argv[1]);
    manager.SetProducts({sku});
    manager.RefreshProduct(sku);
    if (!manager.LaunchDownload(sku, false))
        return 1;
    const boost::filesystem::path file = manager.GetProduct(sku).installerPath;
    const bool ended = TestSupport::WaitUntil(
        [&] {
            manager.Update();
            boost::system::error_code ignored;
            const uintmax_t size = boost::filesystem::file_size(file, ignored);
            if (!ignored && size >= killAt)
                std::raise(SIGKILL);
            return manager.GetProduct(sku).status != ProductStatus::DownloadInProgress;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(2));
    return ended ? 2 : 3;
}
