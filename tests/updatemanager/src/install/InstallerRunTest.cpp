#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <memory>
#ifdef _WIN32
#include <windows.h>
#endif

#include "InstallerScripts.h"
#include "install/Installer.h"
#include "support/ReleaseTestKeys.h"
#include "support/LogCapture.h"
#include "support/PlatformLimits.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using InstallTests::WriteInstallerScript;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
namespace fs = boost::filesystem;

TEST(InstallerRun, ExitCodeBecomesStatus)
{
    struct Case
    {
        const char* folder;
        bool silent;
        const char* body;
        ProductStatus expected;
    };
    const Case cases[] = {
        {"Program Files", true, "exit 0", ProductStatus::InstallComplete},
        {"Program Files", false, "exit 0", ProductStatus::InstallComplete},
        {"plain", true, "exit 1", ProductStatus::Error},
        {"plain", false, "exit 2", ProductStatus::Error},
        {"with space", true, "kill -KILL $$", ProductStatus::Error},
        {"plain", true, "kill -TERM $$", ProductStatus::Error},
    };
#ifdef _WIN32
    // Windows allows no double quote in a file name.
    const std::string name = "setup & go.sh";
    const std::string quotedName = "setup && go.sh";
#else
    const std::string name = "setup & \"go\".sh";
    const std::string quotedName = "setup && &\"go&\".sh";
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " / " + c.body + (c.silent ? " / silent" : ""));
        TempDir dir;
        const fs::path script = dir / c.folder / name;
        WriteInstallerScript(script, c.body);

        Installer installer("http://host/setup.sh", script, ProductStatus::InstallInProgress, "not_installed", "2.0");
        installer.SetStatus(ProductStatus::InstallInProgress);
        installer.SetSilent(c.silent);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), c.expected);
        // The whole path, spaces included, reached the program as its name, and
        // "/SILENT" is the only argument when silent.
        EXPECT_EQ(ReadFile(script.string() + ".args"), c.silent ? "/SILENT\n" : "");
#ifndef _WIN32
        // Windows has no execute permission to give.
        EXPECT_NE(fs::status(script).permissions() & fs::owner_exe, 0);
#endif
        EXPECT_EQ(log.Count("| install  |  <info> Install " + script.string()), 1u) << log.Text();
        if (c.expected == ProductStatus::Error) {
            EXPECT_EQ(log.Count("<error> Installer \"" + (dir / c.folder / quotedName).string() + "\" failed"), 1u)
                << log.Text();
        }
    }
}

TEST(InstallerRun, MissingFileNeedsTheUpdateAgain)
{
    TempDir dir;
    const fs::path file = dir / "R&D" / "setup.exe";
    Installer installer;
    installer.SetUrlAndPath("http://host/setup.exe", file);
    installer.SetStatus(ProductStatus::InstallInProgress);
    LogCapture log;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), ProductStatus::UpdateNeeded);
    EXPECT_EQ(log.Count("| install  |  <error> \"" + (dir.Path() / "R&&D" / "setup.exe").string() + "\" does not exist"),
              1u)
        << log.Text();
}

TEST(InstallerRun, FailedExistenceTestIsAnError)
{
    TempDir dir;
    Installer installer;
#ifdef _WIN32
    // Windows (and Wine) report an over-long name as a missing path; a file that
    // another program holds open without sharing it cannot be checked either.
    const fs::path file = dir / "setup.exe";
    TestSupport::WriteFile(file, "MZ");
    const HANDLE held = CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::unique_ptr<void, decltype(&CloseHandle)> closeHeld(held, &CloseHandle);
    installer.SetUrlAndPath("http://host/setup.exe", file);
#else
    // A name longer than any file system allows makes the test itself fail.
    installer.SetUrlAndPath("http://host/setup.exe", dir / std::string(300, 'n') / "setup.exe");
#endif
    installer.SetStatus(ProductStatus::InstallInProgress);
    LogCapture log;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), ProductStatus::Error);
    EXPECT_EQ(log.Count("| install  |  <error> Failed to check file existance. ("), 1u) << log.Text();
}

// The installer that runs must be the one that was verified: a file changed or
// replaced after its confirm file was written is not started.
TEST(InstallerRun, FileThatNoLongerMatchesItsConfirmFileIsNotRun)
{
    struct Case
    {
        const char* name;
        void (*tamper)(const fs::path& script);
        const char* reason;
    };
    const Case cases[] = {
        {"changed after verification",
         [](const fs::path& script) { TestSupport::WriteFile(script, "#!/bin/sh\ntouch '" + script.string() + ".ran'\n"); },
         "its checksum "},
        {"one byte appended",
         [](const fs::path& script) { TestSupport::WriteFile(script, ReadFile(script) + "\n"); }, "its checksum "},
        {"confirm file gone",
         [](const fs::path& script) { fs::remove(script.string() + ".confirm"); }, "its confirm file cannot be read"},
        {"confirm file not JSON",
         [](const fs::path& script) { TestSupport::WriteFile(script.string() + ".confirm", "{"); },
         "its confirm file cannot be read"},
        {"confirm file nested 100000 deep",
         [](const fs::path& script) {
             TestSupport::WriteFile(script.string() + ".confirm", "{\"checksum\": " + std::string(100000, '['));
         },
         "its confirm file cannot be read"},
        {"checksum is an array",
         [](const fs::path& script) {
             TestSupport::WriteFile(script.string() + ".confirm",
                                    "{\"checksum\": [\"" + Telvora::UpdateManager::FileMd5(script) + "\"]}");
         },
         "its confirm file holds no checksum"},
        {"confirm file without checksum",
         [](const fs::path& script) { TestSupport::WriteFile(script.string() + ".confirm", "{\"size\": \"5\"}"); },
         "its confirm file holds no checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path script = dir / "setup.sh";
        WriteInstallerScript(script, "touch '" + script.string() + ".ran'");
        c.tamper(script);

        Installer installer;
        installer.SetUrlAndPath("http://host/setup.sh", script);
        installer.SetStatus(ProductStatus::InstallInProgress);
        installer.SetSilent(true);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), ProductStatus::Error);
        EXPECT_FALSE(fs::exists(script.string() + ".ran")) << "the changed file was started";
        EXPECT_EQ(log.Count("| install  |  <error> Refusing to run \"" + script.string() + "\": " + c.reason), 1u)
            << log.Text();
    }
}

TEST(InstallerRun, ChecksumInConfirmFileComparesWithoutRegardToCase)
{
    TempDir dir;
    const fs::path script = dir / "setup.sh";
    WriteInstallerScript(script, "exit 0");
    std::string digest = Telvora::UpdateManager::FileMd5(script);
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
    TestSupport::WriteFile(script.string() + ".confirm", "{\"checksum\": \"" + digest + "\"}");

    Installer installer;
    installer.SetUrlAndPath("http://host/setup.sh", script);
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), ProductStatus::InstallComplete);
}

// A verified installer reached through a link, or with a second hard link, is
// somebody else's file: it is neither made executable nor run.
TEST(InstallerRun, LinkedInstallerIsNeitherChangedNorRun)
{
    struct Case
    {
        const char* name;
        bool symbolic;
        const char* problem;
    };
    const Case cases[] = {
        {"symbolic link", true, "it is a symbolic link"},
        {"hard link", false, "it has other hard links"},
    };
    bool skippedLinks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.symbolic && !TestSupport::SymbolicLinksUnsupported().empty()) {
            skippedLinks = true;
            continue;
        }
        TempDir dir;
        // The user's script, and beside the installer path a confirm file that
        // vouches for exactly its content.
        const fs::path user = dir / "user" / "tool.sh";
        WriteInstallerScript(user, "touch '" + user.string() + ".ran'");
        const std::string userText = ReadFile(user);
        const fs::path script = dir / "Downloads" / "setup.sh";
        fs::create_directories(script.parent_path());
        fs::copy_file(user.string() + ".confirm", script.string() + ".confirm");
        if (c.symbolic)
            fs::create_symlink(user, script);
        else
            fs::create_hard_link(user, script);
        const fs::perms before = fs::status(user).permissions();

        Installer installer;
        installer.SetUrlAndPath("http://host/setup.sh", script);
        installer.SetStatus(ProductStatus::InstallInProgress);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), ProductStatus::Error);
        EXPECT_FALSE(fs::exists(user.string() + ".ran")) << "the user's file was started";
        EXPECT_EQ(fs::status(user).permissions(), before) << "the user's file was made executable";
        EXPECT_EQ(ReadFile(user), userText);
        EXPECT_EQ(log.Count("| install  |  <error> Refusing to run \"" + script.string() + "\": " + c.problem), 1u)
            << log.Text();
    }
    if (skippedLinks)
        GTEST_SKIP() << "symbolic-link case: " << TestSupport::SymbolicLinksUnsupported();
}

// A file with a confirm file beside it is not enough: the installer must be
// the release the resources server announced, in size and MD5.
TEST(InstallerRun, InstallerThatIsNotTheAnnouncedReleaseIsNotRun)
{
    struct Case
    {
        const char* name;
        bool sameChecksum;
        int sizeDelta; // added to the file's size for the expected size; 0: the same
        bool run;
        const char* reason;
        const char* sha256 = ""; // "": none expected (unsigned); "same" or "other"
    };
    const Case cases[] = {
        {"the announced release", true, 0, true, ""},
        {"another checksum", false, 0, false, "its checksum "},
        {"another size", true, 1, false, "its size "},
        {"the signed release", true, 0, true, "", "same"},
        {"another SHA-256 with the same checksum", true, 0, false, "its SHA-256 ", "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path script = dir / "setup.sh";
        WriteInstallerScript(script, "touch '" + script.string() + ".ran'");
        const uint64_t size = fs::file_size(script) + static_cast<uint64_t>(c.sizeDelta);
        Installer installer;
        installer.SetUrlAndPath("http://host/setup.sh", script);
        std::string sha256 = TestSupport::Sha256Hex(TestSupport::ReadFile(script));
        if (std::string(c.sha256) == "other")
            sha256[0] = sha256[0] == '0' ? '1' : '0';
        installer.SetExpected(c.sameChecksum ? FileMd5(script) : "0123456789abcdef0123456789abcdef", size,
                              std::string(c.sha256).empty() ? std::string() : sha256);
        installer.SetStatus(ProductStatus::InstallInProgress);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), c.run ? ProductStatus::InstallComplete : ProductStatus::Error);
        EXPECT_EQ(fs::exists(script.string() + ".ran"), c.run);
        if (!c.run) {
            EXPECT_EQ(log.Count("| install  |  <error> Refusing to run \"" + script.string() + "\": " + c.reason), 1u)
                << log.Text();
        }
    }
}

// With a publisher pinned, an installer that the digests pass still runs only
// when its Authenticode signature is that publisher's. The script installers
// carry none: Windows refuses them for that, other systems for having no way
// to check. The digests are checked first, and the job carries the pin.
TEST(InstallerRun, PinnedPublisherIsCheckedAfterTheDigests)
{
#ifdef _WIN32
    const std::string unchecked = "it carries no Authenticode signature (WinVerifyTrust 0x";
#else
    const std::string unchecked =
        "its publisher cannot be checked on this system (Authenticode is checked on Windows only), and the "
        "publisher \"";
#endif
    struct Case
    {
        const char* publisher;
        bool tampered;
        std::string reason;
    };
    const Case cases[] = {
        {"Telvora Demo Publisher", false, unchecked},
        {"3F:2A:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:01:02", false, unchecked},
        {"CN=Telvora Demo Publisher, O=Telvora, C=DE", false, unchecked},
        {"Telvora Demo Publisher", true, "its checksum "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.publisher) + (c.tampered ? " / tampered" : ""));
        TempDir dir;
        const fs::path script = dir / "setup.sh";
        WriteInstallerScript(script, "touch '" + script.string() + ".ran'");
        if (c.tampered)
            TestSupport::WriteFile(script, ReadFile(script) + "\n");

        Installer installer;
        installer.SetUrlAndPath("http://host/setup.sh", script);
        installer.SetStatus(ProductStatus::InstallInProgress);
        installer.SetSilent(true);
        installer.SetPublisher(c.publisher);
        EXPECT_EQ(installer.Job().publisher, c.publisher);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), ProductStatus::Error);
        EXPECT_FALSE(fs::exists(script.string() + ".ran")) << "an installer of no checked publisher was started";
        EXPECT_EQ(log.Count("| install  |  <error> Refusing to run \"" + script.string() + "\": " + c.reason), 1u)
            << log.Text();
        EXPECT_EQ(log.Count("<error> Refusing to run"), 1u) << log.Text();
    }
}
