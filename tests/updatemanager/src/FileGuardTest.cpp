// The files in a staging folder are checked as if anybody could have put them
// there: links are never written through, only the announced release runs,
// and a download that cannot succeed says so.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "download/FileChecksum.h"
#include "support/ScriptInstaller.h"
#include "support/PlatformLimits.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace ManagerTests {
namespace {

// An installer that appends `name` to `record`, padded to `size` bytes so that
// two of them differ in content only.
std::string NamedInstaller(const fs::path& record, const std::string& name, size_t size = 2000)
{
    std::string script = "#!/bin/sh\necho " + name + " >> '" + record.string() + "'\nexit 0\n";
    script.resize(size, '#');
    return TestSupport::ScriptInstaller(script);
}

} // namespace

class FileGuardTest : public ManagerTest
{
protected:
    // Pumps until the download has ended one way or the other.
    bool SettleDownload(UpdateManager& manager, const std::string& sku)
    {
        return PumpUntil(manager, [&] { return manager.GetProduct(sku).status != ProductStatus::DownloadInProgress; });
    }

    // Launches the install and pumps until the install thread's result has been
    // taken back (and the product refreshed).
    bool InstallAndSettle(UpdateManager& manager, const std::string& sku)
    {
        const auto finished = [this] {
            int count = 0;
            for (const TestSupport::LogRecord& record : log.Records())
                count += record.channel == "install" && record.message.rfind("Installation of ", 0) == 0;
            return count;
        };
        const int before = finished();
        return manager.LaunchInstall(sku, true) && PumpUntil(manager, [&] { return finished() > before; }, true);
    }
};

// Two products whose URLs end in the same file name: the installer downloaded
// for the first, with its confirm file, found at the second's path is never
// run for it, and neither is an installer with a confirm file that somebody
// else put there.
TEST_F(FileGuardTest, OnlyTheAnnouncedInstallerRuns)
{
    const fs::path record = home / "ran.txt";
    Release alpha{"alpha", "2.0.0.0", "Setup.sh", NamedInstaller(record, "alpha")};
    alpha.folder = "alpha";
    Release beta{"beta", "2.0.0.0", "Setup.sh", NamedInstaller(record, "beta")};
    beta.folder = "beta";
    Publish(beta);
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller(alpha, manager, {{}, {"beta"}}));
    const fs::path installer = Staging("alpha") / "Setup.sh";
    const fs::path betaInstaller = Staging("beta") / "Setup.sh";
    ASSERT_EQ(manager->GetProduct("alpha").installerPath, installer);
    ASSERT_EQ(manager->GetProduct("beta").installerPath, betaInstaller);
    const std::string alphaMd5 = FileMd5(installer);
    const std::string betaMd5 = FileMd5(webRoot / "beta" / "Setup.sh");

    // Beta finds alpha's complete installer with its confirm file at its path.
    fs::create_directories(Staging("beta"));
    fs::copy_file(installer, betaInstaller);
    fs::copy_file(installer.string() + ".confirm", betaInstaller.string() + ".confirm");
    manager->RefreshProduct("beta");
    ASSERT_EQ(manager->GetProduct("beta").status, ProductStatus::InstallerAvailable);
    ASSERT_TRUE(InstallAndSettle(*manager, "beta"));
    EXPECT_TRUE(
        log.Contains("Installation of Product beta (\"" + betaInstaller.string() + "\") complete with status error"))
        << log.Text();
    EXPECT_FALSE(fs::exists(record)) << ReadFile(record);
    EXPECT_TRUE(log.Has("install", error,
                        "Refusing to run \"" + betaInstaller.string() + "\": its checksum " + alphaMd5 +
                            " differs from the announced checksum " + betaMd5))
        << log.Text();

    // Somebody else's installer of the right size, with a confirm file that vouches for it.
    const std::string foreign = NamedInstaller(record, "foreign");
    WriteFile(installer, foreign);
    WriteFile(installer.string() + ".confirm", "{\"size\": \"" + std::to_string(foreign.size()) +
                                                   "\", \"checksum\": \"" + FileMd5(installer) + "\"}");
    manager->RefreshProduct("alpha");
    ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
    ASSERT_TRUE(InstallAndSettle(*manager, "alpha"));
    EXPECT_FALSE(fs::exists(record)) << ReadFile(record);

    // The announced release itself runs.
    ASSERT_TRUE(manager->LaunchDownload("alpha", true));
    ASSERT_TRUE(SettleDownload(*manager, "alpha"));
    ASSERT_TRUE(InstallAndSettle(*manager, "alpha"));
    EXPECT_EQ(ReadFile(record), "alpha\n");
}

// Links at the installer's and the confirm file's paths: the download refuses
// them, the discard removes the links only, and the fresh download that
// follows leaves the files behind them byte for byte as they were.
TEST_F(FileGuardTest, LinksInTheStagingFolderAreRemovedNeverWrittenThrough)
{
    const std::string content = NamedInstaller(home / "ran.txt", "alpha", 50000);
    Publish({"alpha", "2.0.0.0", "Setup.sh", content});
    // Hard links first: where symbolic links cannot be checked, the test skips after them.
    for (bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic links" : "hard links");
        if (symbolic && !TestSupport::SymbolicLinksUnsupported().empty())
            GTEST_SKIP() << TestSupport::SymbolicLinksUnsupported();
        TestSupport::TempDir elsewhere("guard-user");
        const fs::path userInstaller = elsewhere / "tool.sh";
        const fs::path userConfirm = elsewhere / "notes.json";
        // The start of the release: a resume from its size would look right.
        WriteFile(userInstaller, content.substr(0, 1000));
        WriteFile(userConfirm, "{\"size\": \"1000\"}");
        TestSupport::EmptyFolder(Staging("alpha"));
        const fs::path installer = Staging("alpha") / "Setup.sh";
        const fs::path confirm = Staging("alpha") / "Setup.sh.confirm";
        if (symbolic) {
            fs::create_symlink(userInstaller, installer);
            fs::create_symlink(userConfirm, confirm);
        } else {
            fs::create_hard_link(userInstaller, installer);
            fs::create_hard_link(userConfirm, confirm);
        }

        auto manager = MakeManager();
        manager->SetProducts({"alpha"});
        manager->RefreshProduct("alpha");
        ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
        EXPECT_FALSE(manager->LaunchDownload("alpha", false)) << "nothing to download";

        // The installer is not ours: it is not run.
        ASSERT_TRUE(InstallAndSettle(*manager, "alpha"));
        EXPECT_FALSE(fs::exists(home / "ran.txt"));
        EXPECT_EQ(ReadFile(userInstaller), content.substr(0, 1000));

        // Discarded: the links go, the files behind them stay.
        ASSERT_TRUE(manager->DiscardInstaller("alpha"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(installer)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(confirm)));
        EXPECT_EQ(ReadFile(userInstaller), content.substr(0, 1000));
        EXPECT_EQ(ReadFile(userConfirm), "{\"size\": \"1000\"}");

        // Planted again as a partial download: resuming it is refused...
        if (symbolic)
            fs::create_symlink(userInstaller, installer);
        else
            fs::create_hard_link(userInstaller, installer);
        manager->RefreshProduct("alpha");
        ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadPaused);
        ASSERT_TRUE(manager->LaunchDownload("alpha", false));
        ASSERT_TRUE(SettleDownload(*manager, "alpha"));
        EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
        EXPECT_TRUE(log.Has("download", error,
                            "Refusing to write " + installer.string() + ": " +
                                (symbolic ? "it is a symbolic link" : "it has other hard links")))
            << log.Text();
        // ...and the next launch discards the link and downloads afresh.
        ASSERT_TRUE(manager->LaunchDownload("alpha", false));
        ASSERT_TRUE(SettleDownload(*manager, "alpha"));
        EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable);
        EXPECT_TRUE(ReadFile(installer) == content);
        EXPECT_EQ(ReadFile(userInstaller), content.substr(0, 1000));
        EXPECT_EQ(ReadFile(userConfirm), "{\"size\": \"1000\"}");
    }
}

// A download that cannot succeed ends "download failed" with a record that
// says why, instead of running for ever or writing elsewhere.
TEST_F(FileGuardTest, DownloadThatCannotSucceedFails)
{
    {
        SCOPED_TRACE("ftp permalink");
        Release release{"alpha", "2.0.0.0", "Setup.sh", NamedInstaller(home / "ran.txt", "alpha")};
        release.permalink = "ftp://127.0.0.1/alpha/Setup.sh";
        Publish(release);
        auto manager = MakeManager();
        manager->SetProducts({"alpha"});
        manager->RefreshProduct("alpha");
        ASSERT_TRUE(manager->LaunchDownload("alpha", true));
        EXPECT_TRUE(PumpUntil(*manager, [&] {
            return manager->GetProduct("alpha").status != ProductStatus::DownloadInProgress;
        }));
        EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
        EXPECT_TRUE(log.Has("download", error,
                            "Cannot download ftp://127.0.0.1/alpha/Setup.sh to " +
                                (Staging("alpha") / "Setup.sh").string() +
                                ": ftp downloads are not supported"))
            << log.Text();
    }
    {
        SCOPED_TRACE("staging folder that cannot be created");
        Publish({"beta", "2.0.0.0", "Setup.sh", NamedInstaller(home / "ran.txt", "beta")});
        // The user's folder that ours live in (the cache, or the local
        // application data) is a file.
        const fs::path blocked = Staging("beta").parent_path().parent_path().parent_path();
        fs::remove_all(blocked);
        WriteFile(blocked, "a file where the folder should be");
        auto manager = MakeManager();
        manager->SetProducts({"beta"});
        manager->RefreshProduct("beta");
        EXPECT_FALSE(manager->LaunchDownload("beta", true));
        EXPECT_EQ(manager->GetProduct("beta").status, ProductStatus::DownloadFailed);
        std::vector<std::string> expected = {"Refusing to download Product beta (beta): the Downloads folder \"" +
                                             Staging("beta").string() + "\" cannot be created"};
#ifdef _WIN32
        // The shell may also refuse to hand out a known folder that is a file
        // (Wine hands out its path); the manager then finds no folder at all.
        expected.push_back("Refusing to download Product beta (beta): the Downloads folder cannot be found");
#endif
        bool found = false;
        for (const TestSupport::LogRecord& record : log.Records())
            for (const std::string& message : expected)
                found = found || record.message.rfind(message, 0) == 0;
        EXPECT_TRUE(found) << log.Text();
        EXPECT_EQ(ReadFile(blocked), "a file where the folder should be");
    }
}

} // namespace ManagerTests
