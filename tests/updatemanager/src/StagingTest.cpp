// Installers wait in a folder of the updater's own, one per product: the
// file name comes from the server, so the user's Downloads folder is never
// written, a staging folder that others could have made or can change is
// refused, and an installer starts alone in its folder.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "support/FolderRights.h"
#include "support/PlatformLimits.h"
#include "support/ScriptInstaller.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace ManagerTests {
namespace {

// Every file below `folder`, by its path relative to it, with its content.
std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (fs::is_regular_file(it->symlink_status()))
            files[fs::relative(it->path(), folder).generic_string()] = ReadFile(it->path());
        else
            files[fs::relative(it->path(), folder).generic_string()] = "<not a file>";
    }
    return files;
}

std::map<std::string, std::string> NamesIn(const fs::path& folder)
{
    std::map<std::string, std::string> names;
    for (const auto& [name, content] : FilesIn(folder))
        names[name] = "";
    return names;
}

} // namespace

class StagingTest : public ManagerTest
{
protected:
    bool Download(UpdateManager& manager)
    {
        return manager.LaunchDownload("alpha", true) &&
               PumpUntil(manager, [&] { return manager.GetProduct("alpha").status != ProductStatus::DownloadInProgress; });
    }
    bool Install(UpdateManager& manager)
    {
        const auto finished = [this] { return log.Contains("Installation of Product alpha"); };
        return manager.LaunchInstall("alpha", true) && PumpUntil(manager, finished, true);
    }
};

// A forged answer names files of the user's in Downloads: whether its
// installer verifies and runs or fails its check, they stay byte for byte and
// nothing is added beside them.
TEST_F(StagingTest, TheUsersDownloadsAreNeverTouched)
{
    const fs::path record = home / "ran.txt";
    WriteFile(Downloads() / "Setup.sh", "the user's own script");
    WriteFile(Downloads() / "Setup.sh.confirm", "{\"size\": \"21\"}");
    WriteFile(Downloads() / "version.dll", "the user's library");
    const std::map<std::string, std::string> before = FilesIn(Downloads());

    struct Case
    {
        const char* name;
        bool wrongChecksum;
        ProductStatus downloaded;
    };
    const Case cases[] = {{"verified and installed", false, ProductStatus::InstallerAvailable},
                          {"checksum refused", true, ProductStatus::DownloadFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release release{"alpha", "2.0.0.0", "Setup.sh", InstallerScript(record, 0)};
        if (c.wrongChecksum)
            release.checksum = "0123456789abcdef0123456789abcdef";
        Publish(release);
        auto manager = MakeManager();
        manager->SetProducts({"alpha"});
        manager->RefreshProduct("alpha");
        ASSERT_EQ(manager->GetProduct("alpha").installerPath, Staging("alpha") / "Setup.sh");
        ASSERT_TRUE(Download(*manager));
        ASSERT_EQ(manager->GetProduct("alpha").status, c.downloaded) << log.Text();
        if (c.downloaded == ProductStatus::InstallerAvailable) {
            ASSERT_TRUE(Install(*manager));
            EXPECT_EQ(ReadFile(record), "[/SILENT]\n");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(Staging("alpha") / "Setup.sh")))
                << "a file that failed its check is kept";
        }
        ASSERT_TRUE(manager->DiscardInstaller("alpha"));
        EXPECT_EQ(FilesIn(Downloads()), before);
    }
}

// Whatever else is in the staging folder when an installer is to start (a
// library a planted answer left there, an older download) is removed first,
// and the installer runs in that folder.
TEST_F(StagingTest, AnInstallerStartsAloneInItsOwnFolder)
{
    const fs::path record = home / "ran.txt";
#ifdef _WIN32
    const std::string installer = InstallerScript(record, 0);
#else
    const std::string installer = TestSupport::ScriptInstaller("#!/bin/sh\npwd -P > '" + record.string() +
                                                               "'\nls -A >> '" + record.string() + "'\n");
#endif
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup.sh", installer}, manager));
    WriteFile(Staging("alpha") / "version.dll", "planted");
    WriteFile(Staging("alpha") / "Older Setup.sh", "an older download");
    WriteFile(Staging("alpha") / "folder" / "inside.dll", "planted");

    ASSERT_TRUE(Install(*manager));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable) << log.Text();
    const std::map<std::string, std::string> left = {{"Setup.sh", ""}, {"Setup.sh.confirm", ""}};
    EXPECT_EQ(NamesIn(Staging("alpha")), left);
#ifndef _WIN32
    EXPECT_EQ(ReadFile(record), fs::canonical(Staging("alpha")).string() + "\nSetup.sh\nSetup.sh.confirm\n");
#else
    EXPECT_EQ(ReadFile(record), "[/SILENT]\n");
#endif
}

// A staging folder (or a folder of the updater's own above it) that is a link,
// another user's, or writable by others is refused before anything is
// written, and before an installer in it runs. The user's folders above it
// may be links.
TEST_F(StagingTest, OnlyAFolderOfTheUpdatersOwnIsUsed)
{
    const Release release{"alpha", "2.0.0.0", "Setup.sh", InstallerScript(home / "ran.txt", 0)};
    Publish(release);
    const fs::path own = Staging("alpha");
    const fs::path updaterFolder = own.parent_path().parent_path();
    const fs::path userFolder = updaterFolder.parent_path();
    TestSupport::TempDir elsewhere("staging-elsewhere");

    struct Case
    {
        const char* name;
        std::function<std::string()> prepare; // "" or why it cannot be done here
        bool refused;
    };
    const auto link = [&](const fs::path& at) {
        return [&elsewhere, at]() -> std::string {
            const std::string missing = TestSupport::SymbolicLinksUnsupported();
            if (!missing.empty())
                return missing;
            fs::create_directories(at.parent_path());
            fs::create_directory_symlink(elsewhere.Path(), at);
            return "";
        };
    };
    const Case cases[] = {
        {"the product's folder is a link", link(own), true},
        {"the updater's folder is a link", link(updaterFolder), true},
        {"the user's folder above is a link", link(userFolder), false},
        {"writable by others",
         [&] {
             fs::create_directories(own);
             TestSupport::LetEveryoneWrite(own);
             return std::string();
         },
         true},
        {"another user's",
         [&] {
             fs::create_directories(own);
             return TestSupport::GiveToAnotherUser(own);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(userFolder);
        TestSupport::EmptyFolder(elsewhere.Path());
        TestSupport::LogCapture caseLog;
        const std::string unsupported = c.prepare();
        if (!unsupported.empty()) {
            // Not "[  SKIPPED ]": ctest would take the whole test for skipped.
            std::cout << "case not run here: " << c.name << ": " << unsupported << "\n";
            continue;
        }
        auto manager = MakeManager();
        manager->SetProducts({"alpha"});
        manager->RefreshProduct("alpha");
        if (c.refused) {
            EXPECT_FALSE(manager->LaunchDownload("alpha", true));
            EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
            EXPECT_TRUE(
                caseLog.Contains("Refusing to download Product alpha (alpha): its folder is not the updater's own: "))
                << caseLog.Text();
            EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
        } else {
            ASSERT_TRUE(Download(*manager));
            EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::InstallerAvailable) << caseLog.Text();
        }
    }

    // Made writable by others after the download: the installer does not run.
    // (The user's folder stays: the Windows shell hands out only folders that exist.)
    TestSupport::EmptyFolder(userFolder);
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller(release, manager));
    TestSupport::LetEveryoneWrite(own);
    ASSERT_TRUE(manager->LaunchInstall("alpha", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("alpha").status == ProductStatus::Error; }, true));
    EXPECT_TRUE(log.Contains("Refusing to run the installer of Product alpha (alpha) \"" + (own / "Setup.sh").string() +
                             "\": "))
        << log.Text();
    EXPECT_FALSE(fs::exists(home / "ran.txt"));
}

} // namespace ManagerTests
