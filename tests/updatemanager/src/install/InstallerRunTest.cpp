#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "InstallerScripts.h"
#include "install/Installer.h"
#include "support/LogCapture.h"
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
        {"Program Files", true, "exit 0", InstallComplete},
        {"Program Files", false, "exit 0", InstallComplete},
        {"plain", true, "exit 1", Error},
        {"plain", false, "exit 2", Error},
        {"with space", true, "kill -KILL $$", Error},
        {"plain", true, "kill -TERM $$", Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " / " + c.body + (c.silent ? " / silent" : ""));
        TempDir dir;
        const fs::path script = dir / c.folder / "setup & \"go\".sh";
        WriteInstallerScript(script, c.body);

        Installer installer("http://host/setup.sh", script, InstallInProgress, "not_installed", "2.0");
        installer.SetStatus(InstallInProgress);
        installer.SetSilent(c.silent);
        LogCapture log;
        installer.Run();

        EXPECT_EQ(installer.GetStatus(), c.expected);
        EXPECT_EQ(installer.GetInstallProgress(), -1.0);
        // The whole path, spaces included, reached the program as its name, and
        // "/SILENT" is the only argument when silent.
        EXPECT_EQ(ReadFile(script.string() + ".args"), c.silent ? "/SILENT\n" : "");
        EXPECT_NE(fs::status(script).permissions() & fs::owner_exe, 0);
        EXPECT_EQ(log.Count("| install  |  <info> Install " + script.string()), 1u) << log.Text();
        if (c.expected == Error) {
            EXPECT_EQ(log.Count("<error> Installer \"" + dir.Str() + "/" + c.folder + "/setup && &\"go&\".sh\" failed"),
                      1u)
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
    installer.SetStatus(InstallInProgress);
    LogCapture log;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateNeeded);
    EXPECT_EQ(log.Count("| install  |  <error> \"" + dir.Str() + "/R&&D/setup.exe\" does not exist"), 1u)
        << log.Text();
}

TEST(InstallerRun, FailedExistenceTestIsAnError)
{
    TempDir dir;
    Installer installer;
    installer.SetUrlAndPath("http://host/setup.exe", dir / std::string(300, 'n') / "setup.exe");
    installer.SetStatus(InstallInProgress);
    LogCapture log;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), Error);
    EXPECT_EQ(log.Count("| install  |  <error> Failed to check file existance. ("), 1u) << log.Text();
}
