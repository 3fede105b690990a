/*
 * Runs queued install jobs one after another on a single worker thread and hands each result back
 * through the submitter's outbox. Submit appends to a bounded queue, NextJob moves the front entry
 * out and marks its outbox as running, and Run executes it and delivers the status. One mutex
 * guards queue, running mark and stop flag, while each outbox has its own. A manager calls Enlist
 * before its matching Leave, since the count reaching zero destroys the worker.
 */
#include "install/InstallThread.h"

#include <algorithm>
#include <chrono>

#include "UpdateManagerLog.h"
#include "common/PathText.h"

namespace Telvora {
namespace UpdateManager {

namespace {

// How often the worker looks for new jobs.
const std::chrono::milliseconds kPollInterval(500);

// The managers alive in the process, and the lock that keeps their count and
// the thread's end together: a manager made meanwhile waits for the end.
std::mutex enlistLock;
size_t enlisted = 0;

} // namespace

void InstallOutbox::Put(const InstallResult& result)
{
    std::lock_guard<std::mutex> guard(lock);
    results.push_back(result);
}

bool InstallOutbox::Take(InstallResult& result)
{
    std::lock_guard<std::mutex> guard(lock);
    if (results.empty())
        return false;
    result = results.front();
    results.pop_front();
    return true;
}

bool InstallOutbox::Peek(uint64_t ticket, ProductStatus& status)
{
    std::lock_guard<std::mutex> guard(lock);
    for (const InstallResult& result : results) {
        if (result.ticket == ticket) {
            status = result.status;
            return true;
        }
    }
    return false;
}

InstallThread::InstallThread()
{
    UM_LOG(install, info) << "Request for installer thread to start";
    thread = std::thread(&InstallThread::Run, this);
}

InstallThread::~InstallThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the worker cannot miss it between testing the flag and going
        // to sleep.
        stopRequested = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    UM_LOG(install, info) << "Exit installer thread";
}

bool InstallThread::Submit(const InstallJob& job, uint64_t ticket, const std::shared_ptr<InstallOutbox>& outbox)
{
    if (!outbox)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    // The running job has already left the queue: with 32 waiting and one running, the next is
    // refused.
    if (waiting.size() >= kQueueLimit)
        return false;
    // Nothing is notified here; an idle worker finds the entry when its poll interval ends.
    waiting.push_back(Entry{job, ticket, outbox});
    return true;
}

void InstallThread::Withdraw(const std::shared_ptr<InstallOutbox>& outbox)
{
    std::unique_lock<std::mutex> guard(lock);
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const Entry& entry) { return entry.outbox == outbox; }),
                  waiting.end());
    changed.wait(guard, [&] { return running != outbox; });
}

void InstallThread::Enlist()
{
    std::lock_guard<std::mutex> guard(enlistLock);
    ++enlisted;
}

void InstallThread::Leave(const std::shared_ptr<InstallOutbox>& outbox)
{
    std::lock_guard<std::mutex> guard(enlistLock);
    if (InstallThread* existing = CSingleton<InstallThread>::Existing())
        existing->Withdraw(outbox);
    if (enlisted > 0)
        --enlisted;
    if (enlisted == 0)
        CSingleton<InstallThread>::Destroy();
}

bool InstallThread::NextJob(Entry& entry)
{
    std::unique_lock<std::mutex> guard(lock);
    if (waiting.empty())
        changed.wait_for(guard, kPollInterval, [&] { return stopRequested; });
    if (stopRequested || waiting.empty())
        return false;
    entry = std::move(waiting.front());
    waiting.pop_front();
    // Marked under the same lock as the pop, so Withdraw finds a job either waiting or running,
    // never in between.
    running = entry.outbox;
    return true;
}

void InstallThread::Run()
{
    UM_LOG(install, info) << "Start install thread";
    for (;;) {
        Entry entry;
        if (!NextJob(entry)) {
            // NextJob returns false both for an empty queue and for a stop; only the flag tells
            // them apart.
            std::lock_guard<std::mutex> guard(lock);
            if (stopRequested)
                break;
            continue;
        }
        UM_LOG(install, info) << "run " << QuotedPath(entry.job.installerPath);
        // Runs without the lock, so Submit is not blocked during a long installation.
        const ProductStatus status = RunInstallJob(entry.job);
        // Delivered before the running mark is cleared, so the result is in the outbox once
        // Withdraw returns.
        entry.outbox->Put(InstallResult{entry.ticket, status});
        {
            std::lock_guard<std::mutex> guard(lock);
            running.reset();
        }
        changed.notify_all();
    }
}

} // namespace UpdateManager
} // namespace Telvora
