#include "common/SafeFile.h"
#include "common/SharingRetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "WinTestSupport.h"
#include "common/SharingRetryCases.h"
#include "common/TextConversion.h"

namespace {

using Telvora::SafeFile;
using Telvora::SafeOpenResult;

// The probe in a process of its own, holding a file as another program would
// (windows_probe.cpp, "hold"). Waited for on destruction, and ended then if it
// still holds the file.
class Holder
{
public:
    Holder(const std::string& file, int milliseconds, const std::string& mode) : file(file)
    {
        std::wstring command = L"\"" + Telvora::Widen(PROBE_PATH) + L"\" hold \"" + Telvora::Widen(file) + L"\" " +
                               std::to_wstring(milliseconds) + L" " + Telvora::Widen(mode);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            CloseHandle(process.hThread);
        else
            process.hProcess = nullptr;
    }
    ~Holder()
    {
        if (process.hProcess == nullptr)
            return;
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 9);
        CloseHandle(process.hProcess);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Whether the probe has the file now.
    bool Holds() const
    {
        return process.hProcess != nullptr && WinTest::WaitForFile(file + ".held", std::chrono::seconds(60)) == "held";
    }
    void End() const
    {
        if (process.hProcess != nullptr)
            TerminateProcess(process.hProcess, 9);
    }

private:
    std::string file;
    PROCESS_INFORMATION process = {};
};

} // namespace

TEST(SharingRetryWin, TriesAgainOnlyWhileTheFileIsHeldAndUpToTheLimit)
{
    TestCases::RunSharingRetryCases();
}

TEST(SharingRetryWin, TellsSharingViolationsFromOtherErrors)
{
    TestCases::CheckSharingErrorClasses();
}

// A file that another program holds without sharing it opens, whatever the
// access, once that program lets go within the wait; held longer, the open
// fails, saying it was held and what the system said.
TEST(SharingRetryWin, SafeFileWaitsForAProgramThatHoldsTheFile)
{
    const SafeFile::Access accesses[] = {SafeFile::Access::Read, SafeFile::Access::ReadToRun,
                                         SafeFile::Access::ReadWrite, SafeFile::Access::ReadWriteCreate};
    for (const SafeFile::Access access : accesses) {
        const int which = static_cast<int>(access);
        WinTest::TempDir dir("sharing retry");
        const std::string path = dir / "setup.exe";
        WinTest::WriteText(path, "installer");
        {
            const Holder holder(path, 1500, "unshared");
            ASSERT_TRUE(holder.Holds()) << which;
            SafeFile file;
            file.SetSharingWait(std::chrono::seconds(60));
            EXPECT_EQ(file.Open(path, access), SafeOpenResult::Opened) << which << ": " << file.Problem();
            EXPECT_FALSE(file.Held()) << which;
        }
        DeleteFileA((path + ".held").c_str());
        {
            const Holder holder(path, 60000, "unshared");
            ASSERT_TRUE(holder.Holds()) << which;
            SafeFile file;
            file.SetSharingWait(std::chrono::milliseconds(300));
            EXPECT_EQ(file.Open(path, access), SafeOpenResult::Failed) << which;
            EXPECT_TRUE(file.Held()) << which;
            EXPECT_EQ(file.Error(), static_cast<Telvora::SystemError>(ERROR_SHARING_VIOLATION)) << which;
            // The wait is measured on the real clock: at least the limit.
            EXPECT_EQ(file.Problem().rfind("held by another program for ", 0), 0u) << which << ": " << file.Problem();
            EXPECT_NE(file.Problem().find(" ms: " + Telvora::SystemErrorText(ERROR_SHARING_VIOLATION)),
                      std::string::npos)
                << which << ": " << file.Problem();
            holder.End();
        }
    }
}

// A file deleted while another program still has it open stays, pending
// deletion, until that program closes it: a new file of that name can be
// created only then, and the open waits for that.
TEST(SharingRetryWin, SafeFileWaitsForAPendingDeletion)
{
    WinTest::TempDir dir("sharing retry");
    const std::string path = dir / "setup.exe.confirm";
    WinTest::WriteText(path, "old");
    const Holder holder(path, 1500, "delete");
    ASSERT_TRUE(holder.Holds());
    const HANDLE probe = CreateFileW(Telvora::Widen(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    const Telvora::SystemError error = probe == INVALID_HANDLE_VALUE ? Telvora::LastSystemError() : 0;
    if (probe != INVALID_HANDLE_VALUE)
        CloseHandle(probe);
    if (error != ERROR_DELETE_PENDING) {
        std::printf("case not run here: this system does not report a pending deletion (error %lu)\n",
                    static_cast<unsigned long>(error));
        return;
    }
    SafeFile file;
    file.SetSharingWait(std::chrono::seconds(60));
    ASSERT_EQ(file.Open(path, SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened) << file.Problem();
    EXPECT_EQ(file.Size(), 0);
}
