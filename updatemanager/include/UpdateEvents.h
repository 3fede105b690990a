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

struct DownloadProgressEvent
{
    std::string sku;
    double progress = 0.0;
    bool complete = false;
};

} // namespace UpdateManager
} // namespace Telvora
