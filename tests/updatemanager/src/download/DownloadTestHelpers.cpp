#include "DownloadTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "support/WaitUntil.h"

using Telvora::UpdateManager::DownloaderBackgrounder;
using Telvora::UpdateManager::DownloadState;

namespace DownloadTests {

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xff);
    return bytes;
}

bool IsFinal(DownloadState state)
{
    return state == DownloadState::Stopped || state == DownloadState::Verified || state == DownloadState::Failed;
}

bool WaitFor(const DownloaderBackgrounder& downloader, const std::function<bool()>& condition)
{
    return TestSupport::WaitUntil(
        [&] {
            const double progress = downloader.GetProgress();
            EXPECT_FALSE(std::isnan(progress));
            EXPECT_GE(progress, 0.0);
            EXPECT_LE(progress, 1.0);
            return condition();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(5));
}

DownloadState WaitForEnd(const DownloaderBackgrounder& downloader)
{
    EXPECT_TRUE(WaitFor(downloader, [&] { return IsFinal(downloader.GetDownloadState()); }));
    return downloader.GetDownloadState();
}

} // namespace DownloadTests
