// Paths, arguments, registry values, environment variables and known folders
// in scripts outside any ANSI code page, and paths beyond the classic limit of
// 260 characters, through the platform functions as the updater uses them.
#include "common/EnvironmentText.h"
#include "common/FileStream.h"
#include "common/FileVersion.h"
#include "common/KnownFolders.h"
#include "common/PrivateFolder.h"
#include "common/win/ProcessStart.h"
#include "common/Registry.h"
#include "common/Relaunch.h"
#include "common/RunProgram.h"
#include "common/SafeFile.h"
#include "common/TextConversion.h"
#include "common/win/WidePath.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "common/FileVersionCases.h"

namespace {

using Telvora::SafeFile;
using Telvora::SafeOpenResult;

// Latin letters beyond ASCII with CJK, a symbol, Cyrillic, Greek with a
// character beyond the first plane (two UTF-16 units).
const char* const kArger = "\xc3\x84rger \xe8\xbd\xaf\xe4\xbb\xb6";
const char* const kNaive = "na\xc3\xafve \xe2\x98\x83";
const char* const kCyrillic = "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0";
const char* const kGreek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xf0\x9f\x98\x80";

// Folders below `base`, outermost first: one per name, or for the long case
// as many as it takes to pass 300 UTF-16 characters.
struct FolderCase
{
    const char* what;
    std::vector<std::string> own;
};

std::vector<FolderCase> FolderCases(const std::string& base)
{
    std::vector<FolderCase> cases = {
        {"Latin and CJK", {"Produkte", kArger}},
        {"diaeresis and a symbol", {kNaive}},
        {"Cyrillic", {kCyrillic}},
        {"Greek and an emoji", {kGreek}},
    };
    FolderCase longCase{"longer than 260 characters", {}};
    std::string path = base;
    for (int i = 0; i < 20 && Telvora::Widen(path).size() <= 300; ++i) {
        const std::string part = std::to_string(i) + " " + kCyrillic + " " + kArger + " " + kGreek;
        longCase.own.push_back(part);
        path += "\\" + part;
    }
    cases.push_back(longCase);
    return cases;
}

std::string Joined(const std::string& base, const std::vector<std::string>& own)
{
    std::string path = base;
    for (const std::string& part : own)
        path += "\\" + part;
    return path;
}

std::string ReadAll(const SafeFile& file)
{
    std::string text(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)), '\0');
    if (!text.empty() && file.ReadAt(0, &text[0], static_cast<int64_t>(text.size())) != file.Size())
        return "<read failed>";
    return text;
}

// A file's whole life in such a folder: made private, created, written,
// read back by handle and by stream, found again by name, renamed, removed.
TEST(UnicodeWin, FilesInFoldersOfEveryScriptAndBeyondTheLengthLimit)
{
    WinTest::TempDir dir("unicode files");
    for (const FolderCase& c : FolderCases(dir.Path())) {
        SCOPED_TRACE(c.what);
        const std::string folder = Joined(dir.Path(), c.own);
        std::string problem;
        ASSERT_EQ(Telvora::MakePrivateFolder(Telvora::OwnFolder{dir.Path(), c.own}, problem),
                  Telvora::FolderState::Ready)
            << problem;
        const std::string file = folder + "\\" + kCyrillic + " " + kNaive + ".txt";
        const std::string content = std::string("content ") + kGreek;
        {
            SafeFile out;
            ASSERT_EQ(out.Open(file, SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened) << out.Problem();
            ASSERT_TRUE(out.Append(content.data(), static_cast<int64_t>(content.size())));
        }
        {
            SafeFile in;
            ASSERT_EQ(in.Open(file, SafeFile::Access::Read), SafeOpenResult::Opened) << in.Problem();
            EXPECT_EQ(ReadAll(in), content);
            EXPECT_TRUE(in.IsAt(file));
        }
        std::ifstream stream;
        Telvora::OpenInputFile(stream, file, std::ios::binary);
        std::ostringstream read;
        read << stream.rdbuf();
        EXPECT_EQ(read.str(), content);
        stream.close();

        const std::string renamed = folder + "\\" + kGreek + ".txt";
        ASSERT_TRUE(MoveFileExW(Telvora::WidePath(file).c_str(), Telvora::WidePath(renamed).c_str(), 0))
            << GetLastError();
        SafeFile gone;
        EXPECT_EQ(gone.Open(file, SafeFile::Access::Read), SafeOpenResult::Missing);
        SafeFile moved;
        ASSERT_EQ(moved.Open(renamed, SafeFile::Access::Read), SafeOpenResult::Opened) << moved.Problem();
        EXPECT_EQ(ReadAll(moved), content);
        moved.Close();
        EXPECT_TRUE(DeleteFileW(Telvora::WidePath(renamed).c_str())) << GetLastError();
        EXPECT_EQ(gone.Open(renamed, SafeFile::Access::Read), SafeOpenResult::Missing);

        // A version resource is read where the scanner would find it.
        const TestCases::FileVersionCase& fixture = TestCases::kFileVersionCases[0];
        const std::string versioned = folder + "\\" + kArger + ".exe";
        ASSERT_TRUE(WinTest::CopyTo(std::string(PE_FIXTURE_DIR) + "/" + fixture.fixture, versioned));
        std::string version = "before";
        EXPECT_EQ(Telvora::ReadFileVersion(versioned, version), fixture.read);
        EXPECT_EQ(version, fixture.read ? fixture.version : "before");
    }
}

// An installer in such a folder gets its arguments as given, in its own folder
// as working folder (as the updater runs it); the product relaunched from such
// a folder gets its arguments, blanks and all. The system starts no program
// from a path of 260 characters or more: such a start is refused, cleanly.
TEST(UnicodeWin, ProgramsInFoldersOfEveryScriptGetTheirArgumentsIntact)
{
    WinTest::TempDir dir("unicode programs");
    for (const FolderCase& c : FolderCases(dir.Path())) {
        SCOPED_TRACE(c.what);
        const std::string folder = Joined(dir.Path(), c.own);
        const bool tooLong = Telvora::Widen(folder).size() >= MAX_PATH;
        std::string problem;
        ASSERT_EQ(Telvora::MakePrivateFolder(Telvora::OwnFolder{dir.Path(), c.own}, problem),
                  Telvora::FolderState::Ready)
            << problem;

        const std::string installer = folder + "\\setup_exit4.exe";
        ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, installer));
        const std::vector<std::string> switches = {"/SILENT", std::string("/") + kCyrillic,
                                                   "/LANG=\xe8\xbd\xaf\xf0\x9f\x98\x80"};
        EXPECT_EQ(Telvora::RunProgram(installer, switches, folder), tooLong ? -1 : 4);
        std::string expected = "argc=4\n" + installer + "\n";
        for (const std::string& argument : switches)
            expected += argument + "\n";
        EXPECT_EQ(WinTest::ReadFile(folder + "\\installer.log"), tooLong ? "" : expected);

        const std::string product = folder + "\\product.exe";
        ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, product));
        if (tooLong) {
            DWORD error = ERROR_SUCCESS;
            EXPECT_FALSE(Telvora::StartProcess(product, "product", &error));
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
            EXPECT_FALSE(Telvora::StartProcess(PROBE_PATH, "probe", &error, folder));
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
            EXPECT_FALSE(Telvora::RelaunchProduct({product, kNaive}));
            continue;
        }
        const std::vector<std::string> relaunch = {"relaunch", "\"" + product + "\"", std::string("\"") + kNaive + "\"",
                                                   kCyrillic, std::string("\"") + kGreek + "\"", "\"" + folder + "\""};
        EXPECT_EQ(Telvora::RunProgram(PROBE_PATH, relaunch), 0);
        EXPECT_EQ(WinTest::WaitForFile(folder + "\\product.log", std::chrono::seconds(60)),
                  std::string(kNaive) + "\n" + kCyrillic + "\n" + kGreek + "\n" + folder + "\n");
    }
}

// The user's Downloads and local application data moved into such folders:
// the known folders and the updater's staging folder follow them.
TEST(UnicodeWin, KnownFoldersInEveryScriptAndBeyondTheLengthLimit)
{
    WinTest::TempDir dir("unicode known folders");
    for (const FolderCase& c : FolderCases(dir.Path())) {
        SCOPED_TRACE(c.what);
        const std::string folder = Joined(dir.Path(), c.own);
        std::string problem;
        ASSERT_EQ(Telvora::MakePrivateFolder(Telvora::OwnFolder{dir.Path(), c.own}, problem),
                  Telvora::FolderState::Ready)
            << problem;
        const WinTest::ScopedShellFolder downloads(L"{374DE290-123F-4565-9164-39C4925E467B}", folder);
        const WinTest::ScopedShellFolder local(L"Local AppData", folder);
        ASSERT_TRUE(downloads.Moved() && local.Moved());
        if (WinTest::RunningUnderWine() && Telvora::Widen(folder).size() >= MAX_PATH) {
            std::printf("case not run here: %s: Wine's shell keeps its own folder when the user's is this long\n",
                        c.what);
            continue;
        }

        std::string path = "before";
        EXPECT_TRUE(Telvora::GetKnownFolderPath(Telvora::KnownFolder::Downloads, path));
        EXPECT_EQ(path, folder);
        Telvora::OwnFolder staging;
        ASSERT_TRUE(Telvora::GetStagingFolder(staging));
        EXPECT_EQ(staging.base, folder);
        EXPECT_EQ(staging.Path(), folder + "\\Telvora\\Updater");
        EXPECT_EQ(Telvora::MakePrivateFolder(staging.Child("demo"), problem), Telvora::FolderState::Ready) << problem;
        EXPECT_TRUE(WinTest::FileExists(staging.Child("demo").Path()));
    }
}

// Registry values and environment variables carry such text both ways.
TEST(UnicodeWin, RegistryValuesAndEnvironmentVariablesInEveryScript)
{
    const std::string subKey = "Software\\Telvora\\UnicodeTest-" + std::to_string(GetCurrentProcessId());
    WinTest::ScopedRegKey key(HKEY_CURRENT_USER, subKey);
    ASSERT_TRUE(key.IsOpen());
    for (const char* text : {kArger, kNaive, kCyrillic, kGreek}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(key.SetString(text, REG_SZ, std::string("C:\\Produkte\\") + text));
        std::string read = "before";
        EXPECT_TRUE(Telvora::ReadRegistryString(Telvora::Widen("HKEY_CURRENT_USER\\" + subKey), Telvora::Widen(text),
                                                read));
        EXPECT_EQ(read, std::string("C:\\Produkte\\") + text);

        const std::string name = std::string("TELVORA_TEST_") + text;
        ASSERT_TRUE(SetEnvironmentVariableW(Telvora::Widen(name).c_str(), Telvora::Widen(text).c_str()));
        std::string value = "before";
        EXPECT_TRUE(Telvora::GetEnvironmentText(name, value));
        EXPECT_EQ(value, text);
        SetEnvironmentVariableW(Telvora::Widen(name).c_str(), nullptr);
        EXPECT_FALSE(Telvora::GetEnvironmentText(name, value));
    }
    // Set but empty is not the same as unset.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TELVORA_TEST_EMPTY", L""));
    std::string value = "before";
    EXPECT_TRUE(Telvora::GetEnvironmentText("TELVORA_TEST_EMPTY", value));
    EXPECT_EQ(value, "");
    SetEnvironmentVariableW(L"TELVORA_TEST_EMPTY", nullptr);
}

// Text that is not UTF-8 names nothing: no file is opened or made, no
// program started, rather than some other file or program.
TEST(UnicodeWin, TextThatIsNotUtf8NamesNothing)
{
    WinTest::TempDir dir("unicode invalid");
    WinTest::WriteText(dir / "a", "other file");
    const std::string cases[] = {
        dir / "a\xff",                   // a byte never in UTF-8
        dir / "a\xc0\xaf",               // an overlong "/"
        dir / std::string("a\0b", 3),    // a zero byte would end the name at "a"
    };
    for (const std::string& path : cases) {
        EXPECT_TRUE(Telvora::WidePath(path).empty());
        SafeFile file;
        EXPECT_NE(file.Open(path, SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened);
        std::ifstream stream;
        Telvora::OpenInputFile(stream, path);
        EXPECT_FALSE(stream.is_open());
        DWORD error = ERROR_SUCCESS;
        EXPECT_FALSE(Telvora::StartProcess(path, "\"" + path + "\"", &error));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // The program is fine; an argument or the working folder is not.
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(Telvora::StartProcess(PROBE_PATH, "probe \xff", &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_FALSE(Telvora::StartProcess(PROBE_PATH, "probe", &error, dir / "\xff"));
    EXPECT_EQ(WinTest::ReadFile(dir / "a"), "other file");
}

// Short paths go to the system as they are; long ones are made full and get
// the prefix that lifts the length limit.
TEST(UnicodeWin, LongPathsGetTheSystemsLongForm)
{
    const std::string longName(300, 'x');
    const struct
    {
        const char* what;
        std::string path;
        std::wstring wide;
    } cases[] = {
        {"short path", std::string("C:\\Produkte\\") + kArger, Telvora::Widen(std::string("C:\\Produkte\\") + kArger)},
        {"short relative path", "a/b", L"a/b"},
        {"long path", "C:\\d\\" + longName, L"\\\\?\\C:\\d\\" + Telvora::Widen(longName)},
        {"long path with other separators and dots", "C:/d/./e/../" + longName,
         L"\\\\?\\C:\\d\\" + Telvora::Widen(longName)},
        {"long network path", "\\\\server\\share\\" + longName,
         L"\\\\?\\UNC\\server\\share\\" + Telvora::Widen(longName)},
        {"already in long form", "\\\\?\\C:\\d\\" + longName, L"\\\\?\\C:\\d\\" + Telvora::Widen(longName)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::WidePath(c.path), c.wide) << c.what;
}

} // namespace
