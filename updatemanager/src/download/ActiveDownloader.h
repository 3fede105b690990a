#pragma once
// An active object: one worker thread that runs posted jobs one at a time, in
// the order they were posted.
#include <functional>
#include <string>
#include <thread>

#include "download/BlockingQueue.h"

namespace Telvora {
namespace UpdateManager {

class ActiveDownloader
{
public:
    using Job = std::function<void()>;

    // Starts the worker thread; `name` only labels its start and exit records.
    explicit ActiveDownloader(const std::string& name);
    // Lets every job posted so far run to its end, then joins the worker.
    virtual ~ActiveDownloader();
    ActiveDownloader(const ActiveDownloader&) = delete;
    ActiveDownloader& operator=(const ActiveDownloader&) = delete;

    // Queues a job and returns at once. Callable from any thread.
    void Post(const Job& job);

private:
    void Run();

    std::string name;
    BlockingQueue<Job> jobs;
    std::thread thread;
    bool done = false; // only touched on the worker thread
};

} // namespace UpdateManager
} // namespace Telvora
