#pragma once
// Helpers shared by the download tests: file contents, and waiting for a
// download worker.
#include <cstddef>
#include <functional>
#include <string>

#include "download/DownloaderBackgrounder.h"

namespace DownloadTests {

// `size` bytes of a pattern that repeats no block, so that a block written
// at the wrong offset changes the checksum; `seed` gives another content.
std::string PatternBytes(std::size_t size, unsigned seed = 0);

// Stopped, verified or failed: the worker is done with the job.
bool IsFinal(Telvora::UpdateManager::DownloadState state);

// Polls `condition` every few milliseconds for at most 30 seconds, checking on
// the way that the progress stays a number between 0 and 1.
bool WaitFor(const Telvora::UpdateManager::DownloaderBackgrounder& downloader, const std::function<bool()>& condition);

// Waits (at most 30 s) until the download has ended one way or another, and
// returns how.
Telvora::UpdateManager::DownloadState WaitForEnd(const Telvora::UpdateManager::DownloaderBackgrounder& downloader);

} // namespace DownloadTests
