// A fleet of installations against one resources server: N clients, each a
// process of its own with its own user folders (so its kept answers and its
// rollout bucket are its own), started at random times over a window, each
// using the update library as an application does: refresh the product; when
// the server asked to wait, wait until the time it named (at most 3 times);
// with --download, fetch the installer when the release is offered.
//     fleet_bench HOST SKU CLIENTS_DIR N WINDOW_SECONDS SEED [--download] [--lead SECONDS]
// With --lead, each client's process starts that long before its time and has
// its library ready, so that a burst is not limited by how fast this machine
// starts processes. Client i lives in CLIENTS_DIR/i: the same folders in every run, so a second
// run finds what the first one kept. The same seed gives the same start times.
// Prints how the clients' checks ended.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "UpdateManager.h"

namespace um = Telvora::UpdateManager;
using Clock = std::chrono::steady_clock;

namespace {

// How a client's check ended: its exit code.
enum Outcome
{
    Offered = 0,    // an update is offered (and was fetched, with --download)
    UpToDate = 1,   // nothing newer
    Staged = 2,     // a staged release not offered to this client
    Failed = 3,     // no usable answer, or the download failed
    Waited = 8,     // added: the server asked to wait at least once
};

// The time of an RFC 3339 UTC text "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970.
std::time_t UtcSeconds(const std::string& text)
{
    std::tm parts{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts))
        return 0;
    return timegm(&parts);
}

int RunClient(const std::string& host, const std::string& sku, const std::string& folder, bool download,
              std::chrono::system_clock::time_point start)
{
    for (const char* name : {"HOME"})
        setenv(name, folder.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    um::UpdateManager manager("", host);
    manager.SetProducts({sku});
    // Started ahead (--lead), the client is ready and asks at its time exactly.
    std::this_thread::sleep_until(start);
    int waited = 0;
    um::ProductSnapshot product;
    for (int attempt = 0; attempt < 4; ++attempt) {
        manager.RefreshProduct(sku);
        product = manager.GetProduct(sku);
        if (product.retryAfter.empty() || attempt == 3)
            break;
        waited = Waited;
        // Asked before the time would only be held by the library: wait for it.
        const std::time_t until = UtcSeconds(product.retryAfter);
        std::this_thread::sleep_for(std::chrono::seconds(std::max<std::time_t>(0, until - std::time(nullptr))) +
                                    std::chrono::milliseconds(100));
    }
    if (product.staged)
        return Staged + waited;
    if (product.status == um::ProductStatus::UpToDate)
        return UpToDate + waited;
    if (product.status != um::ProductStatus::UpdateNeeded)
        return Failed + waited;
    if (!download)
        return Offered + waited;
    if (!manager.LaunchDownload(sku, true))
        return Failed + waited;
    for (int i = 0; i < 3000 && manager.GetProduct(sku).status == um::ProductStatus::DownloadInProgress; ++i) {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return manager.GetProduct(sku).status == um::ProductStatus::InstallerAvailable ? Offered + waited
                                                                                   : Failed + waited;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::cerr << "usage: fleet_bench HOST SKU CLIENTS_DIR N WINDOW_SECONDS SEED [--download] [--lead SECONDS]\n";
        return 2;
    }
    const std::string host = argv[1];
    const std::string sku = argv[2];
    const std::string clients = argv[3];
    const int count = std::atoi(argv[4]);
    const double window = std::atof(argv[5]);
    std::mt19937_64 random(std::strtoull(argv[6], nullptr, 10));
    bool download = false;
    double lead = 0;
    for (int i = 7; i < argc; ++i) {
        if (std::string(argv[i]) == "--download")
            download = true;
        else if (std::string(argv[i]) == "--lead" && i + 1 < argc)
            lead = std::atof(argv[++i]);
    }

    // Nothing of the library runs in this process: each child starts it afresh.
    std::vector<std::pair<double, int>> starts;
    std::uniform_real_distribution<double> at(0.0, window);
    for (int i = 0; i < count; ++i)
        starts.emplace_back(at(random), i);
    std::sort(starts.begin(), starts.end());

    std::map<int, int> outcomes;
    int running = 0;
    int peakRunning = 0;
    const auto reap = [&](bool block) {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, block ? 0 : WNOHANG)) > 0) {
            --running;
            ++outcomes[WIFEXITED(status) ? WEXITSTATUS(status) : -1];
        }
    };
    const auto seconds = [](double value) {
        return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(value));
    };
    // The first client's time: `lead` from now, so that it too can start ahead.
    const std::chrono::system_clock::time_point first = std::chrono::system_clock::now() + seconds(lead);
    const Clock::time_point begin = Clock::now();
    for (const auto& [offset, index] : starts) {
        const std::chrono::system_clock::time_point start = first + seconds(offset);
        std::this_thread::sleep_until(start - seconds(lead));
        reap(false);
        const pid_t child = fork();
        if (child == 0) {
            // The library's start-up lines would bury the figures.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            _exit(RunClient(host, sku, clients + "/" + std::to_string(index), download, start));
        }
        if (child < 0) {
            ++outcomes[-2];
            continue;
        }
        peakRunning = std::max(peakRunning, ++running);
    }
    while (running > 0) {
        const int before = running;
        reap(true);
        if (running == before)
            break;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count() - lead;

    const std::map<int, const char*> names = {{Offered, "offered"}, {UpToDate, "up to date"}, {Staged, "staged"},
                                              {Failed, "failed"}, {-1, "crashed"}, {-2, "not started"}};
    std::cout << "clients " << count << " in " << elapsed << " s from the first one's time, at most " << peakRunning
              << " at once\n";
    for (const auto& [code, number] : outcomes) {
        const auto name = names.find(code < 0 ? code : code % Waited);
        std::cout << "  " << (name != names.end() ? name->second : "?")
                  << (code >= Waited ? " after waiting for Retry-After" : "") << ": " << number << "\n";
    }
    return 0;
}
