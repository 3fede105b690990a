#pragma once
// The three events the update manager raises.
#include <string>

#include "common/EventSource.h"

namespace Telvora {
namespace UpdateManager {

struct ProductListChangedEvent
{
};

struct ProductChangedEvent
{
    std::string sku;
};

// Raised on every periodic step while a product downloads, and once when its
// download has been verified (`complete`).
struct DownloadProgressEvent
{
    std::string sku;
    // The fraction done, 0 to 1; 1 when complete.
    double progress = 0.0;
    bool complete = false;
};

} // namespace UpdateManager
} // namespace Telvora
