#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <thread>
#include <vector>

#include "InstallerScripts.h"
#include "install/InstallThread.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using InstallTests::WaitForFileLines;
using InstallTests::WaitUntil;
using InstallTests::WriteInstallerScript;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

// Each test starts without an install thread and leaves none behind.
class InstallThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallThread::Destroy(); }
    void TearDown() override { InstallThread::Destroy(); }

    InstallJob MakeJob(const std::string& name, const std::string& body)
    {
        const fs::path script = dir / name;
        WriteInstallerScript(script, body);
        InstallJob job;
        job.installerPath = script;
        job.silent = true;
        return job;
    }

    // Takes `count` results from the outbox, polling for at most `limit`.
    std::vector<InstallResult> Collect(InstallOutbox& from, size_t count,
                                       std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::vector<InstallResult> done;
        WaitUntil(
            [&] {
                InstallResult result;
                while (from.Take(result))
                    done.push_back(result);
                return done.size() >= count;
            },
            limit);
        return done;
    }

    static std::vector<uint64_t> Tickets(const std::vector<InstallResult>& results)
    {
        std::vector<uint64_t> tickets;
        for (const InstallResult& result : results)
            tickets.push_back(result.ticket);
        return tickets;
    }

    TempDir dir;
    LogCapture log;
    std::shared_ptr<InstallOutbox> outbox = std::make_shared<InstallOutbox>();
};

size_t LineOf(const std::vector<std::string>& lines, const std::string& text)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return lines.size();
}

} // namespace

TEST_F(InstallThreadTest, RunsSubmissionsInOrderAndReturnsThemInOrder)
{
    const std::string order = (dir / "order").string();
    const InstallJob first = MakeJob("first.sh", "echo first >> '" + order + "'");
    const InstallJob second = MakeJob("second.sh", "echo second >> '" + order + "'; exit 1");

    InstallThread& thread = *InstallThread::Instance();
    InstallResult none;
    EXPECT_FALSE(outbox->Take(none));
    EXPECT_TRUE(thread.Submit(first, 11, outbox));
    EXPECT_TRUE(thread.Submit(second, 12, outbox));

    const std::vector<InstallResult> done = Collect(*outbox, 2);
    ASSERT_EQ(Tickets(done), (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(ReadFile(order), "first\nsecond\n");
    EXPECT_EQ(done[0].status, ProductStatus::InstallComplete);
    EXPECT_EQ(done[1].status, ProductStatus::Error);
    EXPECT_EQ(ReadFile(dir / "first.sh.args"), "/SILENT\n");
    EXPECT_FALSE(outbox->Take(none));

    const std::vector<std::string> lines = log.Lines();
    const size_t runFirst = LineOf(lines, "| install  |  <info> run \"" + (dir / "first.sh").string() + "\"");
    const size_t runSecond = LineOf(lines, "| install  |  <info> run \"" + (dir / "second.sh").string() + "\"");
    EXPECT_LT(LineOf(lines, "| install  |  <info> Start install thread"), runFirst);
    EXPECT_LT(runFirst, runSecond);
    EXPECT_LT(runSecond, lines.size()) << log.Text();
}

TEST_F(InstallThreadTest, ASubmissionWithoutOutboxIsRefused)
{
    const InstallJob job = MakeJob("setup.sh", "exit 0");
    InstallThread& thread = *InstallThread::Instance();
    EXPECT_FALSE(thread.Submit(job, 1, nullptr));
    EXPECT_TRUE(thread.Submit(job, 2, outbox));
    EXPECT_FALSE(thread.Submit(job, 3, nullptr));
    EXPECT_EQ(Tickets(Collect(*outbox, 1)), std::vector<uint64_t>{2});
    // Long enough for the worker to look at its requests again.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    InstallResult none;
    EXPECT_FALSE(outbox->Take(none));
    EXPECT_EQ(log.Count("<info> run "), 1u) << log.Text();
}

TEST_F(InstallThreadTest, DropsTheThirtyThirdWaitingRequest)
{
    const std::string runs = (dir / "runs").string();
    const std::string release = (dir / "release").string();
    const std::string releaseRest = (dir / "release-rest").string();
    // The first installer keeps the worker busy while the queue fills up.
    const InstallJob blocker = MakeJob("blocker.sh", "touch \"$0.started\"\n" + WaitForFileLines(release));
    std::vector<InstallJob> waiting;
    for (int i = 0; i < 32; ++i)
        waiting.push_back(MakeJob("waiting" + std::to_string(i) + ".sh",
                                  WaitForFileLines(releaseRest) + "\necho \"$0\" >> '" + runs + "'"));
    const InstallJob dropped = MakeJob("dropped.sh", "exit 0");

    InstallThread& thread = *InstallThread::Instance();
    ASSERT_TRUE(thread.Submit(blocker, 100, outbox));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "blocker.sh.started"); }));
    for (size_t i = 0; i < waiting.size(); ++i)
        EXPECT_TRUE(thread.Submit(waiting[i], i, outbox));
    EXPECT_FALSE(thread.Submit(dropped, 999, outbox));

    WriteFile(release, "");
    ASSERT_EQ(Tickets(Collect(*outbox, 1)), std::vector<uint64_t>{100});
    WriteFile(releaseRest, "");
    // 32 installers one after the other: under Wine each start alone takes a second or more.
    const std::vector<InstallResult> done = Collect(*outbox, 32, std::chrono::minutes(3));
    std::vector<uint64_t> expected;
    for (size_t i = 0; i < waiting.size(); ++i)
        expected.push_back(i);
    EXPECT_EQ(Tickets(done), expected);
    for (const InstallResult& result : done)
        EXPECT_EQ(result.status, ProductStatus::InstallComplete);
    const std::string ran = ReadFile(runs);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 32);
    EXPECT_FALSE(fs::exists(dir / "dropped.sh.args"));
    EXPECT_EQ(log.Count("dropped.sh"), 0u);
}

// Two users of the thread: one withdraws; its waiting job never runs, its
// running one is waited for, and the other's jobs go on.
TEST_F(InstallThreadTest, WithdrawDropsTheWaitingJobsOfOneOutboxAndWaitsForItsRunningOne)
{
    const auto other = std::make_shared<InstallOutbox>();
    const InstallJob running = MakeJob("running.sh", "touch \"$0.started\"\nsleep 1\ntouch \"$0.finished\"");
    const InstallJob withdrawn = MakeJob("withdrawn.sh", "exit 0");
    const InstallJob kept = MakeJob("kept.sh", "exit 0");

    InstallThread& thread = *InstallThread::Instance();
    ASSERT_TRUE(thread.Submit(running, 1, outbox));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "running.sh.started"); }));
    ASSERT_TRUE(thread.Submit(withdrawn, 2, outbox));
    ASSERT_TRUE(thread.Submit(kept, 3, other));

    thread.Withdraw(outbox);
    EXPECT_TRUE(fs::exists(dir / "running.sh.finished")) << "the running job was waited for";
    const std::vector<InstallResult> mine = Collect(*outbox, 1);
    ASSERT_EQ(Tickets(mine), std::vector<uint64_t>{1});
    EXPECT_EQ(mine[0].status, ProductStatus::InstallComplete);

    EXPECT_EQ(Tickets(Collect(*other, 1)), std::vector<uint64_t>{3});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(fs::exists(dir / "withdrawn.sh.args"));
    InstallResult none;
    EXPECT_FALSE(outbox->Take(none));
}

TEST_F(InstallThreadTest, ConcurrentInstanceCreatesOneWorker)
{
    std::atomic<bool> go{false};
    std::vector<InstallThread*> seen(8, nullptr);
    {
        std::vector<std::thread> callers;
        for (size_t i = 0; i < seen.size(); ++i)
            callers.emplace_back([&, i] {
                WaitUntil([&] { return go.load(); }, std::chrono::seconds(10));
                seen[i] = InstallThread::Instance();
            });
        go = true;
        for (std::thread& caller : callers)
            caller.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (InstallThread* instance : seen)
        EXPECT_EQ(instance, seen[0]);
    ASSERT_TRUE(WaitUntil([&] { return log.Count("Start install thread") > 0; }));
    EXPECT_EQ(log.Count("| install  |  <info> Request for installer thread to start"), 1u) << log.Text();
    EXPECT_EQ(log.Count("| install  |  <info> Start install thread"), 1u) << log.Text();

    InstallThread::Destroy();
    EXPECT_EQ(log.Count("| install  |  <info> Exit installer thread"), 1u);
    // A later Instance starts a fresh worker.
    EXPECT_NE(InstallThread::Instance(), nullptr);
    EXPECT_EQ(log.Count("Request for installer thread to start"), 2u);
}

TEST_F(InstallThreadTest, DestroyWaitsForTheRunningInstaller)
{
    const InstallJob job = MakeJob("slow.sh", "touch \"$0.started\"\nsleep 1\ntouch \"$0.finished\"");
    ASSERT_TRUE(InstallThread::Instance()->Submit(job, 7, outbox));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "slow.sh.started"); }));

    InstallThread::Destroy();
    EXPECT_TRUE(fs::exists(dir / "slow.sh.finished"));
    InstallResult result;
    ASSERT_TRUE(outbox->Take(result));
    EXPECT_EQ(result.ticket, 7u);
    EXPECT_EQ(result.status, ProductStatus::InstallComplete);

    const std::vector<std::string> lines = log.Lines();
    const size_t run = LineOf(lines, "<info> run \"" + (dir / "slow.sh").string() + "\"");
    const size_t install = LineOf(lines, "<info> Install " + (dir / "slow.sh").string());
    const size_t exit = LineOf(lines, "| install  |  <info> Exit installer thread");
    EXPECT_LT(run, install);
    EXPECT_LT(install, exit);
    EXPECT_EQ(exit + 1, lines.size()) << log.Text();
}
