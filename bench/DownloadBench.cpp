// Downloads one file with DownloaderBackgrounder and verifies it, then prints
// the final state, the wall time and the peak resident set size.
//     download_bench URL OUTPUT_FILE EXPECTED_MD5
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "download/DownloaderBackgrounder.h"

using Telvora::UpdateManager::DownloaderBackgrounder;
using Telvora::UpdateManager::DownloadState;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: download_bench URL OUTPUT_FILE EXPECTED_MD5\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    DownloadState state = DownloadState::Idle;
    {
        DownloaderBackgrounder downloader("bench");
        DownloaderBackgrounder::Data data;
        data.url = argv[1];
        data.outputFile = argv[2];
        data.expectedChecksum = argv[3];
        downloader.Launch(data);
        // The update manager polls in the same way (every 50 ms there); the bench polls faster
        // so that the poll interval does not count.
        for (;;) {
            state = downloader.GetDownloadState();
            if (state == DownloadState::Stopped || state == DownloadState::Verified || state == DownloadState::Failed)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "state " << static_cast<int>(state) << "\n"
              << "seconds " << seconds << "\n"
              << "peak_rss_kib " << usage.ru_maxrss << "\n";
    return state == DownloadState::Verified ? 0 : 1;
}
