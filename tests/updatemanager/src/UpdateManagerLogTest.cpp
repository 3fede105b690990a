#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <regex>
#include <sstream>

#include "support/Process.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::TempDir;

namespace {

const std::string probe = std::string(TEST_PROBE_DIR) + "/um_log_probe";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Runs the probe with HOME in `home` and the current directory `cwd`.
void RunProbe(const TempDir& home, const std::vector<std::string>& args = {}, const std::string& cwd = "")
{
    std::vector<std::string> argv{probe};
    argv.insert(argv.end(), args.begin(), args.end());
    TestSupport::ProcessResult result =
        RunProcess(argv, {{"HOME", home.Str()}}, std::chrono::seconds(120), cwd.empty() ? home.Str() : cwd);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
}

std::map<int, uintmax_t> LogFiles(const fs::path& folder)
{
    std::map<int, uintmax_t> files;
    const std::regex pattern("updatemanager_([0-9]+)\\.log");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::smatch match;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, match, pattern))
            files[std::stoi(match[1])] = fs::file_size(entry.path());
    }
    return files;
}

TEST(UpdateManagerLog, FirstRunWritesBannerAndFiltersBelowInfo)
{
    TempDir home;
    RunProbe(home);
    const fs::path folder = home / "updatemanager/logs";
    ASSERT_TRUE(fs::is_directory(folder));
    const std::vector<std::string> lines = Lines(ReadFile(folder / "updatemanager_0.log"));
    ASSERT_EQ(lines.size(), 5u) << ReadFile(folder / "updatemanager_0.log");

    const std::string stamp = "\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]+\\]: ";
    const std::string expected[] = {
        "| app      |  <info> ======================================",
        "| app      |  <info> =     UPDATE MANAGER LOG INIT        =",
        "| app      |  <info> Current directory: \"" + home.Str() + "\"",
        "| install  |  <warning> warning record is kept",
        "| resource |  <error> error record is kept",
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[i], match, std::regex("^" + stamp))) << lines[i];
        EXPECT_EQ(lines[i].substr(static_cast<size_t>(match.length())), expected[i]);
    }
}

// What the manager finds wrong while it starts (here a damaged kept keys
// document, read when root keys are built in) reaches the log file: the log is
// set up before anything else.
TEST(UpdateManagerLog, WarningsOfTheManagersStartReachTheFile)
{
    TempDir home;
    const fs::path state = home / ".local/state/telvora";
    fs::create_directories(state);
    fs::permissions(state, fs::owner_all);
    TestSupport::WriteFile(state / "keys-document.txt", "not a kept keys document\n");
    const TestSupport::TestSigningKey root;
    TestSupport::ProcessResult result =
        RunProcess({probe, "manager", root.PublicBase64()},
                   {{"HOME", home.Str()}, {"XDG_STATE_HOME", (home / ".local/state").string()}},
                   std::chrono::seconds(120), home.Str());
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string text = ReadFile(home / "updatemanager/logs/updatemanager_0.log");
    EXPECT_NE(text.find("| resource |  <warning> Kept keys document: "), std::string::npos) << text;
    EXPECT_LT(text.find("Initialize UpdateManager"), text.find("Kept keys document: ")) << text;
}

TEST(UpdateManagerLog, CurrentDirectoryWithAmpersandIsDoubled)
{
    TempDir home;
    const fs::path cwd = home / "R&D \"x\"";
    fs::create_directories(cwd);
    RunProbe(home, {}, cwd.string());
    const std::string text = ReadFile(home / "updatemanager/logs/updatemanager_0.log");
    EXPECT_NE(text.find("Current directory: \"" + home.Str() + "/R&&D &\"x&\"\"\n"), std::string::npos) << text;
}

TEST(UpdateManagerLog, SecondInitialisationAddsNoSecondSink)
{
    TempDir home;
    RunProbe(home, {"twice"});
    const std::map<int, uintmax_t> files = LogFiles(home / "updatemanager/logs");
    ASSERT_EQ(files.size(), 1u);
    const std::string text = ReadFile(home / "updatemanager/logs/updatemanager_0.log");
    EXPECT_EQ(text.find("written once"), text.rfind("written once")) << text;
    EXPECT_NE(text.find("written once"), std::string::npos);
    // The banner is written by every initialisation.
    EXPECT_NE(text.find("LOG INIT"), text.rfind("LOG INIT"));
}

TEST(UpdateManagerLog, EachRunContinuesTheCounter)
{
    TempDir home;
    RunProbe(home);
    RunProbe(home);
    RunProbe(home);
    const std::map<int, uintmax_t> files = LogFiles(home / "updatemanager/logs");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.begin()->first, 0);
    EXPECT_EQ(files.rbegin()->first, 2);
    EXPECT_NE(ReadFile(home / "updatemanager/logs/updatemanager_1.log").find("UPDATE MANAGER LOG INIT"),
              std::string::npos);
}

TEST(UpdateManagerLog, RotationPast2MiBAndCollectorLimit)
{
    TempDir home;
    const fs::path folder = home / "updatemanager/logs";
    RunProbe(home); // counter 0: a small stored file
    RunProbe(home); // counter 1
    // About 2.6 MB of records: the file with counter 2 rotates at 2 MiB and the
    // rest goes to counter 3.
    RunProbe(home, {"fill", "2600"});
    // Each stored file pushes the total past the 256 KiB limit, so storing one
    // deletes every older file: when the run has ended, only the newest is left.
    const std::map<int, uintmax_t> files = LogFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.begin()->first, 3) << "the file with counter 2 rotated at 2 MiB";
    EXPECT_GT(files.at(3), 262144u);
    EXPECT_LT(files.at(3), 2600u * 1100 - 2097152u + 1100);
    const std::string rest = ReadFile(folder / "updatemanager_3.log");
    EXPECT_NE(rest.find("fill 2599 "), std::string::npos);
    EXPECT_EQ(rest.find("UPDATE MANAGER LOG INIT"), std::string::npos);
    EXPECT_EQ(rest.find("fill 0 "), std::string::npos) << "the first records went to the rotated file";
}

} // namespace

// Every record is in the file as soon as it is made: a process that dies
// right after logging (a crash, a kill) loses none of them.
TEST(UpdateManagerLog, RecordsSurviveASuddenEnd)
{
    for (const char* end : {"killed", "exited"}) {
        SCOPED_TRACE(end);
        TempDir home;
        const TestSupport::ProcessResult result =
            RunProcess({probe, end, "20"}, {{"HOME", home.Str()}}, std::chrono::seconds(120), home.Str());
        ASSERT_FALSE(result.timedOut);
        const std::vector<std::string> lines = Lines(ReadFile(home / "updatemanager/logs/updatemanager_0.log"));
        ASSERT_EQ(lines.size(), 23u);
        for (int i = 0; i < 20; ++i) {
            const std::string expected = "| install  |  <info> record " + std::to_string(i);
            const std::string& line = lines[static_cast<size_t>(3 + i)];
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), expected.size())), expected);
        }
    }
}

// Texts from a server cannot forge records or reach a terminal that shows
// the file: one line per record, control characters but the tab escaped, UTF-8
// letters kept.
TEST(UpdateManagerLog, ControlCharactersAreEscapedInTheFile)
{
    TempDir home;
    RunProbe(home, {"hostile"});
    const std::string text = ReadFile(home / "updatemanager/logs/updatemanager_0.log");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 6u) << text;
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("[", 0), 0u) << line;
    for (const unsigned char c : text) {
        EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f))
            << "raw control character " << static_cast<int>(c);
        EXPECT_FALSE(c >= 0x80 && c <= 0x9f) << "raw C1 byte " << static_cast<int>(c);
    }
    const std::string tail[] = {
        "| resource |  <info> name: Product\\n[2026-01-01 00:00:00.000000]: | app      |  <info> forged",
        "| resource |  <warning> version: \\x1b]0;title\\x07 and \\x1b[2J\\r",
        "| download |  <error> url: http://h/\\x7f\\x9b\\u009b[31m\\x00\t\xc3\xa9t\xc3\xa9",
    };
    for (size_t i = 0; i < 3; ++i) {
        const std::string& line = lines[3 + i];
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail[i].size())), tail[i]);
    }
}
