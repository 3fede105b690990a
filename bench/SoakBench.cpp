// Soak: one update manager with many products in mixed states, stepped at a
// fixed rate with listeners registered, printing every 10 s the process's
// thread count, open file descriptors and resident set size, so that a leak
// or a stuck worker shows as a column that grows.
//     soak_bench PRODUCTS SECONDS STEPS_PER_SECOND
// The resources host is TELVORA_RESOURCES_HOST. Product i is SOAKnn; the
// script publishes them in groups of five by i % 5:
//   0 installed at the latest version (ProductStatus::UpToDate)
//   1 needs a platform newer than this one (ProductStatus::UnsupportedPlatform)
//   2 downloaded here from a throttled location (ProductStatus::DownloadInProgress for long)
//   3 a small installer downloaded at once (ProductStatus::InstallerAvailable)
//   4 not installed, nothing launched (ProductStatus::UpdateNeeded)
// Every 10 s the ProductStatus::UpToDate products are refreshed again, so the server is
// asked during the run too. The last column counts products by status number
// (1 ProductStatus::UpToDate, 2 ProductStatus::UpdateNeeded, 3 ProductStatus::DownloadInProgress, 6 ProductStatus::InstallerAvailable,
// 10 ProductStatus::UnsupportedPlatform).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "ProcessFigures.h"
#include "UpdateManager.h"

namespace um = Telvora::UpdateManager;
using BenchSupport::CountEntries;
using BenchSupport::RssKib;
using Clock = std::chrono::steady_clock;

namespace {

// Counts events so that the listeners do some work per call, as a window would.
struct Listener : Telvora::IEventListener<um::ProductListChangedEvent>,
                  Telvora::IEventListener<um::ProductChangedEvent>,
                  Telvora::IEventListener<um::DownloadProgressEvent>
{
    long listChanged = 0;
    long productChanged = 0;
    long progress = 0;
    std::map<std::string, double> lastProgress;

    void OnEvent(const um::ProductListChangedEvent&) override { ++listChanged; }
    void OnEvent(const um::ProductChangedEvent&) override { ++productChanged; }
    void OnEvent(const um::DownloadProgressEvent& event) override
    {
        ++progress;
        lastProgress[event.sku] = event.progress;
    }
};

std::string Sku(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "SOAK%02d", i);
    return text;
}

// "status=count,..." by status number, one column wide.
std::string StatusCounts(const um::UpdateManager& manager)
{
    std::map<std::string, int> counts;
    for (const auto& entry : manager.GetProducts())
        ++counts[std::to_string(static_cast<int>(entry.second.status))];
    std::string text;
    for (const auto& [name, count] : counts)
        text += (text.empty() ? "" : ",") + name + "=" + std::to_string(count);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: soak_bench PRODUCTS SECONDS STEPS_PER_SECOND\n";
        return 2;
    }
    const int productCount = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    const char* host = std::getenv("TELVORA_RESOURCES_HOST");
    if (productCount <= 0 || seconds <= 0 || rate <= 0 || host == nullptr) {
        std::cerr << "soak_bench: positive numbers and TELVORA_RESOURCES_HOST needed\n";
        return 2;
    }

    um::UpdateManager manager("", host);
    Listener listener;
    manager.AddListener(static_cast<Telvora::IEventListener<um::ProductListChangedEvent>*>(&listener));
    manager.AddListener(static_cast<Telvora::IEventListener<um::ProductChangedEvent>*>(&listener));
    manager.AddListener(static_cast<Telvora::IEventListener<um::DownloadProgressEvent>*>(&listener));

    std::set<std::string> upToDate;
    for (int i = 0; i < productCount; ++i) {
        const std::string sku = Sku(i);
        manager.SetInstalledVersion(sku, i % 5 == 0 ? "2.0.0.0" : um::NotInstalledVersion);
        if (i % 5 == 0)
            upToDate.insert(sku);
        if ((i % 5 == 2 || i % 5 == 3) && !manager.LaunchDownload(sku, true))
            std::cerr << "download of " << sku << " not launched\n";
    }

    std::cout << "second steps threads fds rss_kib events statuses" << std::endl;
    const auto report = [&](int second, long steps) {
        std::cout << second << " " << steps << " " << CountEntries("/proc/self/task") << " "
                  << CountEntries("/proc/self/fd") << " " << RssKib() << " "
                  << listener.listChanged + listener.productChanged + listener.progress << " "
                  << StatusCounts(manager) << std::endl;
    };

    const auto start = Clock::now();
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    long steps = 0;
    int nextReport = 0;
    for (auto next = start; steps < static_cast<long>(seconds) * rate; next += period) {
        std::this_thread::sleep_until(next);
        manager.Update();
        manager.ProcessInstallResults();
        ++steps;
        if (steps % (10L * rate) == 0) {
            // Without a scanner definition the installed version comes from here.
            for (const std::string& sku : upToDate)
                manager.SetInstalledVersion(sku, "2.0.0.0");
        }
        const int elapsed =
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        if (elapsed >= nextReport) {
            report(elapsed, steps);
            nextReport += 10;
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    report(static_cast<int>(took), steps);
    std::cout << "steps " << steps << " in " << took << " s; events: list " << listener.listChanged << ", product "
              << listener.productChanged << ", progress " << listener.progress << std::endl;
    return 0;
}
