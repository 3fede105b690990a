// Runs the update library through many refresh/download/verify/install cycles
// of one product in this one process and prints, at chosen cycles, the
// process's thread count, open file descriptors and resident set size, so that
// a leak shows as a column that grows.
//     cycles_bench [--manager-per-cycle] CYCLES SKU
// The resources host is TELVORA_RESOURCES_HOST; the installer must exit 0.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "ProcessFigures.h"
#include "UpdateManager.h"

namespace um = Telvora::UpdateManager;
using BenchSupport::CountEntries;
using BenchSupport::RssKib;

namespace {

// Calls the periodic steps every 20 ms until `done` holds; false after 60 s.
template <class Done>
bool Pump(um::UpdateManager& manager, Done done)
{
    for (int i = 0; i < 3000; ++i) {
        manager.Update();
        manager.ProcessInstallResults();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One cycle; false (after saying why) when a step did not reach its status.
bool Cycle(um::UpdateManager& manager, const std::string& sku)
{
    manager.RefreshProduct(sku);
    if (manager.GetProducts().count(sku) == 0 || manager.GetProduct(sku).latestVersion.empty()) {
        std::cerr << "no product information for " << sku << "\n";
        return false;
    }
    const auto status = [&] { return manager.GetProduct(sku).status; };
    if (!manager.LaunchDownload(sku, true)) {
        std::cerr << "download not launched: " << um::StatusName(status()) << "\n";
        return false;
    }
    if (!Pump(manager, [&] { return status() != um::ProductStatus::DownloadInProgress; }) || status() != um::ProductStatus::InstallerAvailable) {
        std::cerr << "download ended in " << um::StatusName(status()) << "\n";
        return false;
    }
    if (!manager.LaunchInstall(sku, true))
        return false;
    // The finished install is processed (and the product refreshed) when the
    // status leaves the install states.
    const bool finished = Pump(manager, [&] {
        const um::ProductStatus now = status();
        return !um::InstallPending(now) && now != um::ProductStatus::InstallComplete;
    });
    if (!finished || status() != um::ProductStatus::InstallerAvailable) {
        std::cerr << "install ended in " << um::StatusName(status()) << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool managerPerCycle = false;
    if (argc > 1 && std::string(argv[1]) == "--manager-per-cycle") {
        managerPerCycle = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::cerr << "usage: cycles_bench [--manager-per-cycle] CYCLES SKU\n";
        return 2;
    }
    const int cycles = std::atoi(argv[first]);
    const std::string sku = argv[first + 1];
    const char* host = std::getenv("TELVORA_RESOURCES_HOST");
    const std::set<int> reported = {1, 10, 50, 100, 150, 200, cycles};

    std::unique_ptr<um::UpdateManager> manager;
    std::cout << "cycle threads fds rss_kib\n";
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!manager || managerPerCycle) {
            manager.reset();
            manager = std::make_unique<um::UpdateManager>("", host ? host : "");
            manager->SetProducts({sku});
        }
        if (!Cycle(*manager, sku)) {
            std::cerr << "cycle " << cycle << " failed\n";
            return 1;
        }
        if (reported.count(cycle) != 0)
            std::cout << cycle << " " << CountEntries("/proc/self/task") << " " << CountEntries("/proc/self/fd") << " "
                      << RssKib() << std::endl;
    }
    return 0;
}
