#include "common/Relaunch.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

const std::string probe = std::string(TEST_PROBE_DIR) + "/relaunch_probe";

// A product that records the path it was started by, each argument in brackets,
// and whether it leads a session of its own.
const char* const productScript = R"(#!/bin/sh
out="$(dirname "$0")/record.txt"
{
  printf 'path %s\n' "$0"
  for a in "$@"; do printf '[%s]\n' "$a"; done
  read -r pid comm state ppid pgrp session rest < /proc/$$/stat
  if [ "$session" = "$$" ]; then echo "own session"; else echo "shared session"; fi
} > "$out.part"
mv "$out.part" "$out"
)";

class RelaunchProduct : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(folder / "product.sh", productScript);
        boost::filesystem::permissions(folder / "product.sh", boost::filesystem::owner_all);
    }

    // The product runs on after the probe has ended; wait for its record (bounded).
    std::string WaitForRecord() const
    {
        const auto record = folder / "record.txt";
        const bool written = TestSupport::WaitUntil([&] { return boost::filesystem::exists(record); }, std::chrono::seconds(5),
                                                    std::chrono::milliseconds(25));
        return written ? ReadFile(record) : std::string("<no record>");
    }

    TempDir folder{"relaunch"};
};

} // namespace

TEST_F(RelaunchProduct, StartsTheProductWithTheArgumentsUnchangedInItsOwnSession)
{
    const std::string path = (folder / "product.sh").string();
    const auto result = RunProcess({probe, path, "with space", "\"quoted\"", "", "--product-sku"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(WaitForRecord(), "path " + path + "\n[with space]\n[\"quoted\"]\n[]\n[--product-sku]\nown session\n");
}

TEST_F(RelaunchProduct, UsesTheProgramPathAsGivenWithoutSearchPath)
{
    // A bare name means the current folder, as on Windows.
    const auto fromCurrentFolder = RunProcess({probe, "product.sh", "a"}, {}, std::chrono::seconds(30), folder.Str());
    EXPECT_EQ(fromCurrentFolder.exitCode, 0) << fromCurrentFolder.errors;
    EXPECT_EQ(WaitForRecord(), "path product.sh\n[a]\nown session\n");

    // "sh" exists only on the search path, which is not used.
    const auto onSearchPathOnly = RunProcess({probe, "sh", "-c", "touch started"}, {}, std::chrono::seconds(30),
                                             folder.Str());
    EXPECT_EQ(onSearchPathOnly.exitCode, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(boost::filesystem::exists(folder / "started"));
}

TEST_F(RelaunchProduct, TheProductInheritsOnlyTheStandardDescriptors)
{
    // The probe opens a file and a socket without close-on-exec before it relaunches.
    const auto out = folder / "descriptors";
    const auto result = RunProcess(
        {probe, "--hold-descriptors", std::string(TEST_PROBE_DIR) + "/descriptor_probe", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return boost::filesystem::exists(out); }, std::chrono::seconds(5),
                                       std::chrono::milliseconds(25)));
    EXPECT_EQ(ReadFile(out), "0 1 2\n");
}

TEST_F(RelaunchProduct, FailsWithNothingStartedWhenTheProductCannotBeStarted)
{
    WriteFile(folder / "not-executable.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"missing file", {(folder / "missing.sh").string(), "a"}},
        {"not executable", {(folder / "not-executable.sh").string()}},
        {"a folder", {folder.Str()}},
        {"no arguments", {}},
        {"empty path", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{probe};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto result = RunProcess(argv);
        EXPECT_EQ(result.exitCode, 1) << c.what;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(boost::filesystem::exists(folder / "started"));
}

TEST(RelaunchQuoting, WrapsEachArgumentForAWindowsCommandLine)
{
    const struct
    {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"myarg1", "\"myarg1\""},
        {"/Application/Telvora/My Product.app", "\"/Application/Telvora/My Product.app\""},
        {"\"already quoted\"", "\"already quoted\""},
        {"\"open", "\"open\""},
        {"close\"", "\"close\""},
        // A lone quote would leave the command line unbalanced and swallow the
        // following arguments.
        {"\"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::QuoteRelaunchArgument(c.argument), c.quoted) << c.argument;
}

// The word must come back whole from the system's splitting: a quote inside
// would otherwise end it, and a trailing backslash would escape the closing
// quote and swallow the arguments after it.
TEST(RelaunchQuoting, EachArgumentIsOneWordOfAWindowsCommandLine)
{
    const struct
    {
        const char* argument;
        const char* word;
    } cases[] = {
        {"arg one", "\"arg one\""},
        {"", "\"\""},
        {"\"already quoted\"", "\"already quoted\""},
        {"a\\b\\\\c", "\"a\\b\\\\c\""},
        {"x\"y", "\"x\\\"y\""},
        {"x\\\"y", "\"x\\\\\\\"y\""},
        {"C:\\My Folder\\", "\"C:\\My Folder\\\\\""},
        {"two\\\\", "\"two\\\\\\\\\""},
        {"\"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::RelaunchCommandLineWord(c.argument), c.word) << c.argument;
}

TEST(RelaunchQuoting, TheProgramPathIsTheFirstArgumentWithoutItsQuotes)
{
    const struct
    {
        const char* quoted;
        const char* path;
    } cases[] = {
        {"\"C:\\Program Files\\My Product\\product.exe\"", "C:\\Program Files\\My Product\\product.exe"},
        {"\"a\"", "a"},
        {"\"\"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::UnquoteProgramPath(c.quoted), c.path) << c.quoted;
    for (const char* argument : {"x", "My Product.app", "\"q\""})
        EXPECT_EQ(Telvora::UnquoteProgramPath(Telvora::QuoteRelaunchArgument(argument)),
                  Telvora::UnquoteProgramPath(argument));
}

// The products Windows would start through cmd.exe, which reads the arguments
// again by rules of its own: refused, whatever the case of the extension and
// the dots and blanks Windows drops from the end of a name.
TEST(RelaunchQuoting, BatchFilesAreStartedThroughTheCommandInterpreter)
{
    const struct
    {
        const char* path;
        bool interpreted;
    } cases[] = {
        {"C:\\Apps\\start.cmd", true},   {"C:\\Apps\\start.BAT", true}, {"start.Cmd. . ", true},
        {"C:\\Apps\\start.bat.", true},  {".bat", true},                 {"C:\\Apps\\start.exe", false},
        {"C:\\Apps\\start.cmd.exe", false}, {"C:\\Apps\\batch", false},  {"cmd", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::StartsThroughCommandInterpreter(c.path), c.interpreted) << c.path;
}
