#include "common/win/ElevatedStart.h"
#include "common/win/ProgramStarters.h"
#include "common/RunProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "WinTestSupport.h"

namespace {

// The command line a program gets from a start with these parameters, as the
// shell builds it for an elevated start.
std::string CommandLineOf(const std::string& path, const std::string& parameters)
{
    return Telvora::QuoteProgramArgument(path) + (parameters.empty() ? "" : " " + parameters);
}

// What the probe writes to "installer.log" when started with `arguments`.
std::string InstallerLog(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string log = "argc=" + std::to_string(arguments.size() + 1) + "\n" + path + "\n";
    for (const std::string& argument : arguments)
        log += argument + "\n";
    return log;
}

// Starters that fail with the errors they are given (0: no failure, the
// program is really started) and record how they were called.
struct FakeStarters
{
    DWORD startError = 0;
    DWORD elevatedError = 0;
    std::vector<std::string> starts;         // "path|commandLine"
    std::vector<std::string> elevatedStarts; // "path|parameters"

    Telvora::ProgramStarters Get()
    {
        Telvora::ProgramStarters starters;
        starters.start = [this](const std::string& path, const std::string& commandLine, DWORD& error) {
            starts.push_back(path + "|" + commandLine);
            if (startError != 0) {
                error = startError;
                return Telvora::ProcessHandle();
            }
            return Telvora::StartProcess(path, commandLine, &error);
        };
        starters.startElevated = [this](const std::string& path, const std::string& parameters, DWORD& error) {
            elevatedStarts.push_back(path + "|" + parameters);
            if (elevatedError != 0) {
                error = elevatedError;
                return Telvora::ProcessHandle();
            }
            return Telvora::StartProcess(path, CommandLineOf(path, parameters), &error);
        };
        return starters;
    }
};

// An installer in a folder with a space, exiting with 5 when it runs.
class RunProgramElevationWin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WinTest::MakeFolder(folder);
        ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, installer));
    }

    WinTest::TempDir dir{"run elevated"};
    const std::string folder = dir / "Telvora Setup";
    const std::string installer = folder + "\\setup_exit5.exe";
    const std::string log = folder + "\\installer.log";
};

// Only a start refused because the program needs elevation is made again,
// elevated, with the same program and arguments; the exit code is then the
// elevated process's. Every other failure is a failed start (-1).
TEST_F(RunProgramElevationWin, OnlyElevationRequiredStartsTheProgramElevated)
{
    struct Case
    {
        const char* name;
        DWORD startError;
        DWORD elevatedError;
        std::vector<std::string> arguments;
        bool elevated;
        int exitCode;
    };
    const Case cases[] = {
        {"started", 0, 0, {"/SILENT"}, false, 5},
        {"elevation required", ERROR_ELEVATION_REQUIRED, 0, {"/SILENT"}, true, 5},
        {"elevation required, two switches", ERROR_ELEVATION_REQUIRED, 0, {"/SILENT", "/NORESTART"}, true, 5},
        {"elevation required, interactive", ERROR_ELEVATION_REQUIRED, 0, {}, true, 5},
        {"user declines elevation", ERROR_ELEVATION_REQUIRED, ERROR_CANCELLED, {"/SILENT"}, true, -1},
        {"elevated start fails", ERROR_ELEVATION_REQUIRED, ERROR_ACCESS_DENIED, {"/SILENT"}, true, -1},
        {"access denied", ERROR_ACCESS_DENIED, 0, {"/SILENT"}, false, -1},
        {"file not found", ERROR_FILE_NOT_FOUND, 0, {"/SILENT"}, false, -1},
        {"not a program", ERROR_BAD_EXE_FORMAT, 0, {"/SILENT"}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(log.c_str());
        FakeStarters fake;
        fake.startError = c.startError;
        fake.elevatedError = c.elevatedError;

        EXPECT_EQ(Telvora::RunProgramWith(fake.Get(), installer, c.arguments), c.exitCode);

        std::string parameters;
        for (const std::string& argument : c.arguments)
            parameters += (parameters.empty() ? "" : " ") + argument;
        EXPECT_EQ(fake.starts, std::vector<std::string>{installer + "|" + CommandLineOf(installer, parameters)});
        const std::vector<std::string> elevated =
            c.elevated ? std::vector<std::string>{installer + "|" + parameters} : std::vector<std::string>{};
        EXPECT_EQ(fake.elevatedStarts, elevated);
        EXPECT_EQ(WinTest::ReadFile(log), c.exitCode == 5 ? InstallerLog(installer, c.arguments) : "");
    }
}

// The elevated start through the shell itself (the "runas" verb), with only the
// first refusal made up: the installer runs with "/SILENT" and its exit code
// comes back from the shell's process handle.
TEST_F(RunProgramElevationWin, ElevatedStartThroughTheShell)
{
    Telvora::ProgramStarters starters = Telvora::SystemStarters();
    starters.start = [](const std::string&, const std::string&, DWORD& error) {
        error = ERROR_ELEVATION_REQUIRED;
        return Telvora::ProcessHandle();
    };
    EXPECT_EQ(Telvora::RunProgramWith(starters, installer, {"/SILENT"}), 5);
    EXPECT_EQ(WinTest::ReadFile(log), InstallerLog(installer, {"/SILENT"}));
}

TEST_F(RunProgramElevationWin, ElevatedStartOfAMissingProgramFails)
{
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(Telvora::StartElevated(folder + "\\missing setup.exe", "/SILENT", &error));
    EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS));
}

// The manifest of a file's resource 1 of type RT_MANIFEST, "" when it has none.
std::string ManifestOf(const std::string& path)
{
    const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return {};
    std::string manifest;
    const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data != nullptr)
        manifest.assign(static_cast<const char*>(data), SizeofResource(module, resource));
    FreeLibrary(module);
    return manifest;
}

// A real installer whose manifest requires administrator rights, run as the
// installer is: it runs once with its arguments and its exit code comes back,
// whichever way the system lets it start.
TEST(RunProgramWin, InstallerThatRequiresAdministratorRights)
{
    ASSERT_NE(ManifestOf(PROBE_ADMIN_PATH).find("level=\"requireAdministrator\""), std::string::npos);
    struct Case { int exitCode; std::vector<std::string> arguments; };
    const Case cases[] = {
        {0, {"/SILENT"}},
        {4, {"/SILENT"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        WinTest::TempDir dir("run elevated");
        const std::string folder = dir / "Telvora Setup";
        WinTest::MakeFolder(folder);
        const std::string installer = folder + "\\setup_exit" + std::to_string(c.exitCode) + ".exe";
        ASSERT_TRUE(WinTest::CopyTo(PROBE_ADMIN_PATH, installer));

        EXPECT_EQ(Telvora::RunProgram(installer, c.arguments), c.exitCode);
        EXPECT_EQ(WinTest::ReadFile(folder + "\\installer.log"), InstallerLog(installer, c.arguments));
    }
}

} // namespace
