#pragma once
// The process-wide worker that runs installers one at a time, for every
// update manager of the process. A manager submits jobs (copies, see
// InstallJob) with the outbox where it wants their results, and takes them
// from there on its own thread; the worker looks for new jobs every 500 ms.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ProductStatus.h"
#include "common/Singleton.h"
#include "install/InstallJob.h"

namespace Telvora {
namespace UpdateManager {

// What became of one submitted job.
struct InstallResult
{
    uint64_t ticket = 0;
    ProductStatus status = ProductStatus::Error;
};

// The results of one manager's jobs, in the order they ended. Filled by the
// install thread, emptied by the manager.
class InstallOutbox
{
public:
    void Put(const InstallResult& result);
    // The oldest result; false when there is none.
    bool Take(InstallResult& result);
    // The status of the job `ticket` when its result is in, without taking it.
    bool Peek(uint64_t ticket, ProductStatus& status);

private:
    std::mutex lock;
    std::deque<InstallResult> results;
};

class InstallThread : public CSingleton<InstallThread>
{
public:
    // How many jobs may wait, all managers together.
    static constexpr size_t kQueueLimit = 32;

    // Stops the worker after the running installer (if any) and joins it;
    // jobs still waiting are dropped.
    ~InstallThread() override;

    // Queues a job whose result goes to `outbox` under `ticket`. False,
    // queueing nothing, without an outbox or when kQueueLimit jobs already wait.
    bool Submit(const InstallJob& job, uint64_t ticket, const std::shared_ptr<InstallOutbox>& outbox);

    // Drops the outbox's waiting jobs and, when one of them runs, waits until
    // it has ended (its result still reaches the outbox).
    void Withdraw(const std::shared_ptr<InstallOutbox>& outbox);

    // Each update manager enlists when it is made and leaves when it goes,
    // with its outbox: its jobs are withdrawn, and the last one to leave ends
    // the thread (which is made again on first use).
    static void Enlist();
    static void Leave(const std::shared_ptr<InstallOutbox>& outbox);

private:
    friend class CSingleton<InstallThread>;
    InstallThread();

    struct Entry
    {
        InstallJob job;
        uint64_t ticket = 0;
        std::shared_ptr<InstallOutbox> outbox;
    };

    void Run();
    // The next job, waiting up to the polling interval; false when there is
    // none or the thread is to stop.
    bool NextJob(Entry& entry);

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Entry> waiting;
    // The outbox of the job that runs, null between jobs.
    std::shared_ptr<InstallOutbox> running;
    bool stopRequested = false;
    // Started last, once everything it uses exists.
    std::thread thread;
};

} // namespace UpdateManager
} // namespace Telvora
