#include "common/LibrarySearch.h"
#include "common/RunProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "WinTestSupport.h"

namespace {

// A DLL planted in the folder a program runs in is loaded by name unless the
// search was hardened; one beside the program itself still is.
TEST(LibrarySearchWin, OnlyTheSystemAndTheProgramsFolderAreSearched)
{
    const std::string dllName = "telvora_search_probe.dll";
    const struct
    {
        const char* what;
        bool hardened;
        bool besideTheProgram; // else in the current folder
        const char* expected;
    } cases[] = {
        {"plain, current folder", false, false, "loaded"},
        {"hardened, current folder", true, false, "not loaded"},
        {"hardened, program's folder", true, true, "loaded"},
    };
    for (const auto& c : cases) {
        WinTest::TempDir dir("library search");
        const std::string programFolder = dir / "program";
        const std::string currentFolder = dir / "current";
        WinTest::MakeFolder(programFolder);
        WinTest::MakeFolder(currentFolder);
        const std::string name = std::string(c.hardened ? "dllsearch_hardened_" : "dllsearch_plain_") +
                                 std::to_string(GetCurrentProcessId()) + ".exe";
        ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, programFolder + "\\" + name));
        ASSERT_TRUE(WinTest::CopyTo(SEARCH_PROBE_DLL_PATH,
                                    (c.besideTheProgram ? programFolder : currentFolder) + "\\" + dllName));

        EXPECT_EQ(Telvora::RunProgram(programFolder + "\\" + name, {dllName}, currentFolder), 0) << c.what;
        EXPECT_EQ(WinTest::ReadFile(programFolder + "\\" + name + ".log"), c.expected) << c.what;
    }
}

} // namespace
