#include "download/ActiveDownloader.h"

#include "UpdateManagerLog.h"

namespace Telvora {
namespace UpdateManager {

ActiveDownloader::ActiveDownloader(const std::string& name)
    : name(name)
{
    // Started last, once every member the worker reads exists.
    thread = std::thread(&ActiveDownloader::Run, this);
}

ActiveDownloader::~ActiveDownloader()
{
    // The quit job queues behind everything posted before, so those jobs finish first;
    // anything posted after it is discarded with the queue.
    Post([this] { done = true; });
    thread.join();
}

void ActiveDownloader::Post(const Job& job)
{
    jobs.Push(job);
}

void ActiveDownloader::Run()
{
    UM_LOG(download, info) << "ActiveDownloader Start Thread " << name;
    while (!done) {
        Job job = jobs.Pop();
        if (job)
            job();
    }
    UM_LOG(download, info) << "ActiveDownloader Exit Thread" << name;
}

} // namespace UpdateManager
} // namespace Telvora
