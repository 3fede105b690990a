/*
 * Posts jobs that record themselves in a shared JobTrace, then checks what the downloader's worker
 * thread did with them. Each trace is declared outside the downloader's scope because its jobs
 * capture a pointer to it and must not outlive it. Leaving that scope destroys the downloader,
 * which waits for the posted jobs, so the assertions can read the trace without its mutex. The
 * last test reads captured log records instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "download/ActiveDownloader.h"
#include "support/LogCapture.h"

using Telvora::UpdateManager::ActiveDownloader;
using TestSupport::LogCapture;

namespace {

// What the jobs saw: the order they ran in, their thread, and whether two overlapped.
struct JobTrace
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    ActiveDownloader::Job Job(int index, std::chrono::milliseconds work = std::chrono::milliseconds(5))
    {
        return [this, index, work] {
            // fetch_add returns the count before this job: 0 when it runs alone, 1 if another is
            // still inside, which sets overlapped for good.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // Sleeping before the lock is taken leaves time for a second job to enter and be
            // noticed.
            std::this_thread::sleep_for(work);
            {
                std::lock_guard<std::mutex> guard(mutex);
                order.push_back(index);
                threads.push_back(std::this_thread::get_id());
            }
            running.fetch_sub(1);
        };
    }
};

} // namespace

TEST(ActiveDownloader, RunsJobsOneAtATimeInPostingOrderOnItsOwnThread)
{
    JobTrace trace;
    {
        ActiveDownloader downloader("product");
        for (int i = 0; i < 3; ++i)
            downloader.Post(trace.Job(i));
    } // the destructor lets every posted job finish

    EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(trace.overlapped);
    ASSERT_EQ(trace.threads.size(), 3u);
    EXPECT_NE(trace.threads[0], std::this_thread::get_id());
    EXPECT_EQ(trace.threads[1], trace.threads[0]);
    EXPECT_EQ(trace.threads[2], trace.threads[0]);
}

TEST(ActiveDownloader, DestructionWaitsForTheRunningJobAndThoseQueuedBeforeIt)
{
    JobTrace trace;
    {
        ActiveDownloader downloader("product");
        downloader.Post(trace.Job(0, std::chrono::milliseconds(100)));
        downloader.Post(trace.Job(1));
        // Make sure the first job is under way when the destructor starts.
        const auto started = [&] {
            std::lock_guard<std::mutex> guard(trace.mutex); // the worker appends to order under it
            // A job that has already finished is back at running 0, but it appended to order
            // first, so one of the two tests holds from its start onwards.
            return trace.running != 0 || !trace.order.empty();
        };
        // Bounded to 1000 naps of 1 ms, so a worker that never starts fails the order check below
        // instead of looping here forever.
        for (int i = 0; i < 1000 && !started(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(trace.order, (std::vector<int>{0, 1}));
}

TEST(ActiveDownloader, SkipsAnEmptyJobAndKeepsServing)
{
    JobTrace trace;
    {
        ActiveDownloader downloader("product");
        downloader.Post(ActiveDownloader::Job());
        downloader.Post(trace.Job(1));
    }
    EXPECT_EQ(trace.order, (std::vector<int>{1}));
}

TEST(ActiveDownloader, LogsStartAndExitOfItsThread)
{
    // Capture has to begin before the downloader exists, and the records are read after it is
    // gone, so both messages are in.
    LogCapture log;
    { ActiveDownloader downloader("Product One"); }

    std::vector<std::string> messages;
    for (const TestSupport::LogRecord& record : log.Records()) {
        if (record.channel == "download") {
            EXPECT_EQ(record.severity, boost::log::trivial::info);
            messages.push_back(record.message);
        }
    }
    // The exit record has no space before the name; the start record has one.
    EXPECT_EQ(messages, (std::vector<std::string>{"ActiveDownloader Start Thread Product One",
                                                  "ActiveDownloader Exit ThreadProduct One"}));
}
