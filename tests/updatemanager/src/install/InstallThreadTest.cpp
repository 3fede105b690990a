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

    Installer MakeInstaller(const std::string& name, const std::string& body)
    {
        const fs::path script = dir / name;
        WriteInstallerScript(script, body);
        Installer installer;
        installer.SetUrlAndPath("http://host/" + name, script);
        installer.SetStatus(InstallInProgress);
        installer.SetSilent(true);
        return installer;
    }

    // Takes `count` completed installers, polling for at most 60 s.
    std::vector<Installer*> Collect(InstallThread& thread, size_t count)
    {
        std::vector<Installer*> done;
        WaitUntil([&] {
            while (Installer* installer = thread.PopCompletedInstall())
                done.push_back(installer);
            return done.size() >= count;
        });
        return done;
    }

    TempDir dir;
    LogCapture log;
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
    Installer first = MakeInstaller("first.sh", "echo first >> '" + order + "'");
    Installer second = MakeInstaller("second.sh", "echo second >> '" + order + "'; exit 1");

    InstallThread& thread = *InstallThread::Instance();
    EXPECT_FALSE(thread.HasCompletedInstall());
    EXPECT_EQ(thread.PopCompletedInstall(), nullptr);
    thread.Submit(&first);
    thread.Submit(&second);

    ASSERT_TRUE(WaitUntil([&] { return thread.HasCompletedInstall(); }));
    const std::vector<Installer*> done = Collect(thread, 2);
    ASSERT_EQ(done, (std::vector<Installer*>{&first, &second}));
    EXPECT_EQ(ReadFile(order), "first\nsecond\n");
    EXPECT_EQ(first.GetStatus(), InstallComplete);
    EXPECT_EQ(second.GetStatus(), Error);
    EXPECT_EQ(ReadFile(dir / "first.sh.args"), "/SILENT\n");
    EXPECT_FALSE(thread.HasCompletedInstall());
    EXPECT_EQ(thread.PopCompletedInstall(), nullptr);

    const std::vector<std::string> lines = log.Lines();
    const size_t runFirst = LineOf(lines, "| install  |  <info> run \"" + (dir / "first.sh").string() + "\"");
    const size_t runSecond = LineOf(lines, "| install  |  <info> run \"" + (dir / "second.sh").string() + "\"");
    EXPECT_LT(LineOf(lines, "| install  |  <info> Start install thread"), runFirst);
    EXPECT_LT(runFirst, runSecond);
    EXPECT_LT(runSecond, lines.size()) << log.Text();
}

TEST_F(InstallThreadTest, NullSubmissionIsIgnored)
{
    Installer installer = MakeInstaller("setup.sh", "exit 0");
    InstallThread& thread = *InstallThread::Instance();
    thread.Submit(nullptr);
    thread.Submit(&installer);
    thread.Submit(nullptr);
    EXPECT_EQ(Collect(thread, 1), std::vector<Installer*>{&installer});
    // Long enough for the worker to look at its requests again.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(thread.HasCompletedInstall());
    EXPECT_EQ(log.Count("<info> run "), 1u) << log.Text();
}

TEST_F(InstallThreadTest, DropsTheThirtyThirdWaitingRequest)
{
    const std::string runs = (dir / "runs").string();
    const std::string release = (dir / "release").string();
    const std::string releaseRest = (dir / "release-rest").string();
    // The first installer keeps the worker busy while the queue fills up.
    Installer blocker =
        MakeInstaller("blocker.sh", "touch \"$0.started\"\n" + WaitForFileLines(release));
    std::vector<Installer> waiting;
    waiting.reserve(32);
    for (int i = 0; i < 32; ++i)
        waiting.push_back(MakeInstaller("waiting" + std::to_string(i) + ".sh",
                                        WaitForFileLines(releaseRest) + "\necho \"$0\" >> '" + runs + "'"));
    Installer dropped = MakeInstaller("dropped.sh", "exit 0");

    InstallThread& thread = *InstallThread::Instance();
    thread.Submit(&blocker);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "blocker.sh.started"); }));
    for (Installer& installer : waiting)
        thread.Submit(&installer);
    thread.Submit(&dropped);

    WriteFile(release, "");
    ASSERT_EQ(Collect(thread, 1), std::vector<Installer*>{&blocker});
    // All 32 results fit into the completion queue before any is taken.
    WriteFile(releaseRest, "");
    // 32 installers one after the other: under Wine each start alone takes a second or more.
    ASSERT_TRUE(WaitUntil([&] { return waiting.back().GetStatus() == InstallComplete; }, std::chrono::minutes(3)));
    // Margin for the worker's last push, which follows the status.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<Installer*> expected;
    for (Installer& installer : waiting)
        expected.push_back(&installer);
    EXPECT_EQ(Collect(thread, 32), expected);

    for (const Installer& installer : waiting)
        EXPECT_EQ(installer.GetStatus(), InstallComplete);
    const std::string ran = ReadFile(runs);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 32);
    EXPECT_EQ(dropped.GetStatus(), InstallInProgress);
    EXPECT_FALSE(fs::exists(dir / "dropped.sh.args"));
    EXPECT_EQ(log.Count("dropped.sh"), 0u);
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
    Installer installer =
        MakeInstaller("slow.sh", "touch \"$0.started\"\nsleep 1\ntouch \"$0.finished\"");
    InstallThread::Instance()->Submit(&installer);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "slow.sh.started"); }));

    InstallThread::Destroy();
    EXPECT_TRUE(fs::exists(dir / "slow.sh.finished"));
    EXPECT_EQ(installer.GetStatus(), InstallComplete);

    const std::vector<std::string> lines = log.Lines();
    const size_t run = LineOf(lines, "<info> run \"" + (dir / "slow.sh").string() + "\"");
    const size_t install = LineOf(lines, "<info> Install " + (dir / "slow.sh").string());
    const size_t exit = LineOf(lines, "| install  |  <info> Exit installer thread");
    EXPECT_LT(run, install);
    EXPECT_LT(install, exit);
    EXPECT_EQ(exit + 1, lines.size()) << log.Text();
}
