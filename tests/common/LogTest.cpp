// The log engine runs in a child process: it is a singleton and redirects the
// standard output stream.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <ctime>
#include <regex>

#include "support/Process.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

const std::string probe = std::string(TEST_PROBE_DIR) + "/log_probe";

struct ProbeRun
{
    std::string output;
    // The run lies between before and after, in whole seconds, so a time stamp made by the probe
    // falls in this range.
    std::time_t before = 0;
    std::time_t after = 0;
};

// Runs the probe with HOME (and so the data folder and the desktop) in `home`.
ProbeRun RunProbe(const TempDir& home, const std::string* conf, const std::vector<std::string>& args = {})
{
    fs::create_directories(home / "Desktop");
    // With a null conf nothing is written: either the run has no log.conf, or the caller has
    // prepared one whose content and permissions must stay as they are.
    if (conf != nullptr) {
        fs::create_directories(home / ".config/telvora");
        WriteFile(home / ".config/telvora/log.conf", *conf);
    }
    std::vector<std::string> argv{probe};
    argv.insert(argv.end(), args.begin(), args.end());
    ProbeRun run;
    run.before = std::time(nullptr);
    // The working directory is home, so an output path such as ./out.txt lands there and can be
    // read back. XDG_CONFIG_HOME is set along with HOME, since a value inherited from the user
    // could lead to another log.conf.
    TestSupport::ProcessResult result = TestSupport::RunProcess(
        argv, {{"HOME", home.Str()}, {"XDG_CONFIG_HOME", home.Str() + "/.config"}}, std::chrono::seconds(60), home.Str());
    run.after = std::time(nullptr);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    run.output = result.output;
    return run;
}

std::string ConfPath(const TempDir& home)
{
    return home.Str() + "/.config/telvora/log.conf";
}

// The engine's file-name stamp for a second, made here from the C library's ctime.
std::string Stamp(std::time_t second)
{
    // ctime gives text such as "Wed Jun  3 14:05:09 YYYY" with a line feed, which pop_back takes
    // off. With spaces as _ and colons as -, the year moves to the front and the weekday is
    // dropped: YYYY_Jun__3_14-05-09. The two underscores come from ctime padding a one-digit day
    // with a space.
    std::string text = std::ctime(&second);
    text.pop_back();
    for (char& c : text)
        c = c == ' ' ? '_' : c == ':' ? '-' : c;
    const size_t first = text.find('_');
    const size_t last = text.rfind('_');
    return text.substr(last + 1) + text.substr(first, last - first);
}

bool HasLine(const std::string& text, const std::string& category, const std::string& level, const std::string& message)
{
    char padded[32];
    // The columns are padded as in the log line, and the bar is escaped for the regex. A category
    // of up to 15 characters and a level of up to 6 need 26 bytes with the terminator, so 32 is
    // enough.
    std::snprintf(padded, sizeof(padded), "%-15s \\| %-6s", category.c_str(), level.c_str());
    // category, level and message go into the expression unescaped, so a message can hold a
    // pattern such as [0-9]+ ms, and a plain one must not hold regex characters. The line feeds
    // around it make it match one whole line.
    const std::regex line("(^|\n)\\[LOG\\] [0-9]+ * \\| [0-9]+ * \\| " + std::string(padded) + " \\| " + message + "\n");
    return std::regex_search(text, line);
}

TEST(LogEngine, WithoutConfNothingIsLoggedAndStartMessagesGoToStdout)
{
    TempDir home;
    const ProbeRun run = RunProbe(home, nullptr, {"log", "timing", "6", "never"});
    const std::string module = fs::canonical(probe).string();
    const std::string expected = "#### Log engine initialization.\n"
                                 "LOG - START THREAD " + module + "\n"
                                 "## Config File : " + ConfPath(home) + "\n"
                                 "Conf file " + ConfPath(home) + " not found.\n"
                                 "#### Output file not open ()\n"
                                 "LOG - STOP THREAD asked " + module + "\n"
                                 "LOG FLUSH DONE " + module + "\n"
                                 "#### Log engine destruction.\n";
    // The whole output is compared, so the message logged at level 6 must leave no trace, high as
    // its level is.
    EXPECT_EQ(run.output, expected);
}

TEST(LogEngine, TimingNoticeGoesToStampedFileOnDesktop)
{
    TempDir home;
    // A bare file name goes to the desktop with a time stamp behind it; the tests below use ./ or
    // an absolute path, which is taken as written.
    const std::string conf = "timing notice\nOutputFile updater.log\n";
    const ProbeRun run = RunProbe(home, &conf, {"timing", "Probe stretch"});

    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "Desktop"))
        files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    bool stampMatches = false;
    // The stamp may fall in any second of the run, so each one is tried; a single clock reading
    // would fail when the second changes.
    for (std::time_t second = run.before; second <= run.after; ++second)
        stampMatches = stampMatches || files[0] == "updater.log_" + Stamp(second);
    EXPECT_TRUE(stampMatches) << files[0];

    const std::string path = (home / "Desktop" / files[0]).string();
    EXPECT_NE(run.output.find("## Config File : " + ConfPath(home) + "\n"
                              "###################### \n"
                              "## Log Conf parsing ## \n"
                              "###################### \n"
                              "## Category : timing       level : notice\n"
                              "## OutputFile : updater.log\n"
                              "###################### \n"
                              "## Final Output File : " + path + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Stdout redirected"), std::string::npos) << "after the redirection stdout is the file";

    const std::string file = ReadFile(path);
    EXPECT_EQ(file.rfind("#### Stdout redirected to file " + path + "\n", 0), 0u) << file;
    EXPECT_TRUE(HasLine(file, "timing", "notice", "Probe stretch : [0-9]+ ms")) << file;
    const size_t line = file.find("[LOG] ");
    const size_t flushed = file.find("LOG FLUSH DONE ");
    const size_t destroyed = file.find("#### Log engine destruction.\n");
    // A missing text gives npos, the largest value, so these two comparisons alone would pass
    // without the destruction message. The check that destroyed was found closes that gap and,
    // through the order, proves the other two were found as well.
    EXPECT_LT(line, flushed);
    EXPECT_LT(flushed, destroyed);
    EXPECT_NE(destroyed, std::string::npos);
}

TEST(LogEngine, LevelsDebugAllFlagDuplicatesAndMalformedLines)
{
    TempDir home;
    // The order of these lines decides the outcome. A category keeps the level of its first line,
    // so dup stays at warning. While DebugAllFlag is 1, the categories that follow log from debug
    // on, whatever level they name, so after and bogusafter are open and before stays at error.
    // With the flag back at 0, the unknown level of weird counts as error. The last OutputFile
    // wins. A comment needs // at the very start: the indented one is reported as malformed. The
    // CRLF line and the overlong line still set their category, and next is read correctly after
    // them.
    const std::string conf = "net warning\n"
                             "before error\n"
                             "dup warning\n"
                             "dup debug\n"
                             "DebugAllFlag 1\n"
                             "after error\n"
                             "bogusafter loud\n"
                             "DebugAllFlag 0\n"
                             "weird loud\n"
                             "a b c\n"
                             "lonely\n"
                             "  // indented comment\n"
                             "// a real comment here\n"
                             " \t \n"
                             "\n"
                             "crlf info\r\n"
                             "longcat info" + std::string(300, ' ') + "tail\n"
                             "next info\n"
                             "OutputFile ./first.txt\n"
                             "OutputFile ./out.txt\n";
    WriteFile(home / "out.txt", "old content that must go\n");
    // The probe takes groups of four: log, category, level number and text. The numbers used here
    // are 0 debug, 1 info, 2 notice, 3 warning, 4 error and 6 assert.
    const ProbeRun run = RunProbe(home, &conf,
                                  {"log", "net", "2", "net-notice", "log", "net", "3", "net-warning",
                                   "log", "before", "0", "before-debug", "log", "before", "4", "before-error",
                                   "log", "after", "0", "after-debug", "log", "bogusafter", "0", "bogus-debug",
                                   "log", "dup", "1", "dup-info", "log", "dup", "3", "dup-warning",
                                   "log", "weird", "3", "weird-warning", "log", "weird", "4", "weird-error",
                                   "log", "crlf", "1", "crlf-info", "log", "longcat", "1", "long-info",
                                   "log", "next", "1", "next-info", "log", "unknown", "6", "unknown-assert",
                                   "log", "next", "7", "beyond-assert"});

    const std::string out = run.output;
    EXPECT_NE(out.find("## WARNING : this line is ignored as not well-formed a b c\n"), std::string::npos) << out;
    EXPECT_NE(out.find("## WARNING : this line is ignored as not well-formed lonely\n"), std::string::npos);
    EXPECT_NE(out.find("## WARNING : this line is ignored as not well-formed   // indented comment\n"), std::string::npos);
    EXPECT_EQ(out.find("real comment"), std::string::npos);
    EXPECT_NE(out.find("Log level loud not existing.\n"), std::string::npos);
    // First and last hit at the same place means one message, the one for weird.
    EXPECT_EQ(out.find("Log level loud not existing.\n"), out.rfind("Log level loud not existing.\n"))
        << "after DebugAllFlag the level name is not looked up";
    EXPECT_NE(out.find("## DebugAllFlag : 1\n"), std::string::npos);
    EXPECT_NE(out.find("## Final Output File : ./out.txt\n"), std::string::npos);

    ASSERT_FALSE(fs::exists(home / "Desktop/out.txt"));
    const std::string file = ReadFile(home / "out.txt");
    EXPECT_EQ(file.find("old content"), std::string::npos);
    EXPECT_EQ(file.rfind("#### Stdout redirected to file ./out.txt\n", 0), 0u) << file;

    struct Case { const char* category; const char* level; const char* message; bool written; };
    const Case cases[] = {
        {"net", "notice", "net-notice", false},        {"net", "warning", "net-warning", true},
        {"before", "debug", "before-debug", false},    {"before", "error", "before-error", true},
        {"after", "debug", "after-debug", true},       {"bogusafter", "debug", "bogus-debug", true},
        {"dup", "info", "dup-info", false},            {"dup", "warning", "dup-warning", true},
        {"weird", "warning", "weird-warning", false},  {"weird", "error", "weird-error", true},
        {"crlf", "info", "crlf-info", true},           {"longcat", "info", "long-info", true},
        {"next", "info", "next-info", true},           {"unknown", "assert", "unknown-assert", false},
    };
    // net and weird are tried one step below their level and at it, which pins the threshold: net
    // drops notice but writes warning. unknown has no line in the conf and drops even assert.
    for (const Case& c : cases)
        EXPECT_EQ(HasLine(file, c.category, c.level, c.message), c.written) << c.category << " " << c.message;
    // next is open from info on, so the level 7 message is refused for its number, not by the
    // threshold.
    EXPECT_EQ(file.find("beyond-assert"), std::string::npos);
}

TEST(LogEngine, LongLineIsCutTo9999Bytes)
{
    TempDir home;
    const std::string conf = "timing notice\nOutputFile ./long.txt\n";
    RunProbe(home, &conf, {"long", "20000"});
    const std::string file = ReadFile(home / "long.txt");
    const size_t line = file.find("[LOG] ");
    // The cut line has no line feed, so the flush message follows on the same line and the
    // distance between the two marks is the length of the cut line.
    const size_t next = file.find("LOG FLUSH DONE ", line);
    ASSERT_NE(line, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(next - line, 9999u) << "the cut line loses its end, line feed included";
}

} // namespace

// A log.conf that somebody else could have written, or in a folder somebody
// else can write, is not obeyed: one warning, the defaults, and the file it
// names is neither made nor truncated. The one the user alone controls is.
TEST(LogEngine, ConfThatOthersCanChangeIsIgnored)
{
    struct Case
    {
        const char* name;
        const char* others; // what other users may write: "file", "folder" or ""
    };
    const Case cases[] = {{"the file", "file"}, {"its folder", "folder"}, {"neither", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const fs::path victim = home / "victim.txt";
        WriteFile(victim, "the user's data");
        const std::string conf = "timing notice\nOutputFile " + victim.string() + "\n";
        fs::create_directories(home / ".config/telvora");
        WriteFile(ConfPath(home), conf);
        if (std::string(c.others) == "file")
            fs::permissions(ConfPath(home), fs::perms(0666));
        // all_all is 0777: a file that only its owner may write can still be replaced by whoever
        // can write in its folder.
        if (std::string(c.others) == "folder")
            fs::permissions(home / ".config/telvora", fs::all_all);
        const ProbeRun run = RunProbe(home, nullptr, {"timing", "Probe stretch"});
        if (std::string(c.others).empty()) {
            EXPECT_NE(ReadFile(victim), "the user's data") << "the user's own choice is obeyed";
            continue;
        }
        EXPECT_NE(run.output.find("## WARNING : " + ConfPath(home) + " is ignored: "), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("can be written by other users"), std::string::npos) << run.output;
        // The empty parentheses show that no file name was taken from log.conf, not that opening
        // one failed.
        EXPECT_NE(run.output.find("#### Output file not open ()"), std::string::npos) << run.output;
        EXPECT_EQ(ReadFile(victim), "the user's data");
    }
}

// The output file is never written through a link at its name.
TEST(LogEngine, OutputFileThatIsALinkIsNotFollowed)
{
    TempDir home;
    const fs::path victim = home / "victim.txt";
    WriteFile(victim, "the user's data");
    fs::create_symlink(victim, home / "out.txt");
    const std::string conf = "timing notice\nOutputFile " + (home / "out.txt").string() + "\n";
    const ProbeRun run = RunProbe(home, &conf, {"timing", "Probe stretch"});
    // Here the name stands in the parentheses: the conf was accepted and the opening failed.
    // RunProbe also expects exit code 0, so the engine has to carry on without the file.
    EXPECT_NE(run.output.find("#### Output file not open (" + (home / "out.txt").string() + ")"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(victim), "the user's data");
}
