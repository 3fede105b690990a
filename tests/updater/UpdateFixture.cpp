/*
 * Prepares and observes runs of the updater against a local nginx, with shell scripts in place of
 * the installer and the product. Each script appends its arguments to a calls file, and the tests
 * read those files, the staging folder and the manager's log to see what happened. A test starts
 * the server first, then makes and publishes an installer, then launches the updater with
 * UpdaterCommand and Environment. The exit codes and pauses of the installer come from files
 * beside it, picked by the number of the run.
 */
#include "UpdateFixture.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <thread>

#include "support/Process.h"
#include "support/WaitUntil.h"

namespace fs = boost::filesystem;

namespace TestSupport {

namespace {

// Shell lines that append the script's arguments, as "[a][b]", to `file`.
std::string RecordArguments(const fs::path& file)
{
    // One line is written per run, even without arguments: "/SILENT" gives "[/SILENT]", no
    // argument gives an empty line. MakeInstaller relies on this to count runs. The path stands in
    // single quotes in the script, so it must not contain one.
    return "line=''\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
           "printf '%s\\n' \"$line\" >> '" + file.string() + "'\n";
}

void MakeExecutable(const fs::path& file)
{
    fs::permissions(file, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
}

} // namespace

void UpdateFixture::SetUp()
{
    // A window manager would create the protocol atoms; without them the toolkit
    // ignores the close message (see close_window_probe).
    const auto atoms = RunProcess({std::string(TEST_PROBE_DIR) + "/close_window_probe"},
                                  {{"DISPLAY", server.Display()}}, std::chrono::seconds(10));
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without the atoms.
    ASSERT_EQ(atoms.exitCode, 0) << atoms.errors;

    const fs::path productFolder = scripts / "My Product";
    fs::create_directories(productFolder);
    WriteFile(productFolder / "product.sh", "#!/bin/sh\n" + RecordArguments(scripts / "product.calls"));
    MakeExecutable(productFolder / "product.sh");
}

void UpdateFixture::StartServer(const std::string& extraConfig)
{
    nginx = std::make_unique<NginxServer>(web.Path(), extraConfig);
}

void UpdateFixture::StartThrottledServer(const std::string& rate)
{
    // The limit covers only the installer downloads; the release answers keep their full speed.
    StartServer("location /downloads/ { limit_rate " + rate + "; }");
}

// The n-th value is the pause of the installer's n-th run, in seconds; runs beyond the list do not
// pause. The script reads the file when it runs, so this may be called before or after
// MakeInstaller.
void UpdateFixture::SetInstallerSleeps(const std::vector<double>& seconds)
{
    std::string lines;
    for (double value : seconds)
        lines += std::to_string(value) + "\n";
    WriteFile(scripts / "installer.sleeps", lines);
}

// With exit codes {1, 0} the first run ends with 1, the second with 0, and a third finds no line
// and falls back to 0. The calls file is not emptied here, so a second installer made in the same
// test goes on counting where the first stopped.
fs::path UpdateFixture::MakeInstaller(const std::vector<int>& exitCodes, size_t padding, const std::string& fileName)
{
    std::string codes;
    for (int code : exitCodes)
        codes += std::to_string(code) + "\n";
    WriteFile(scripts / "installer.codes", codes);
    const fs::path calls = scripts / "installer.calls";
    // The script records its call before this is evaluated, so the count includes the current run:
    // it is 1 on the first run, which matches sed's line numbers starting at 1.
    const std::string run = "$(wc -l < '" + calls.string() + "')";
    std::string script = "#!/bin/sh\n" + RecordArguments(calls) +
                         "pause=$(sed -n \"" + run + "p\" '" + (scripts / "installer.sleeps").string() +
                         "' 2>/dev/null)\n" + "[ -z \"$pause\" ] || sleep \"$pause\"\n" +
                         "code=$(sed -n \"" + run + "p\" '" + (scripts / "installer.codes").string() + "')\n" +
                         "exit ${code:-0}\n";
    // Never read by the shell: it stops at "exit".
    for (size_t written = 0; written < padding; written += 64)
        script += "# padding padding padding padding padding padding padding pad\n";
    const fs::path installer = scripts / fileName;
    WriteFile(installer, script);
    MakeExecutable(installer);
    return installer;
}

// Needs StartServer first, since the published URLs are built from the address of the running
// nginx.
void UpdateFixture::Publish(const fs::path& installer, const std::vector<std::string>& extra)
{
    PublishDemoRelease(web.Path(), nginx->BaseUrl(), installer, extra);
}

std::string UpdateFixture::Product() const
{
    return (scripts / "My Product" / "product.sh").string();
}

std::map<std::string, std::string> UpdateFixture::Environment() const
{
    // HOME and the XDG folders all lie in the test's own home, which is where StagingFolder and
    // ManagerLog look. The host is settled at the time of the call, so a server started later is
    // not seen by an environment taken earlier.
    return {{"DISPLAY", server.Display()},
            {"HOME", home.Str()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_STATE_HOME", (home / ".local" / "state").string()},
            {"TELVORA_RESOURCES_HOST", nginx ? nginx->BaseUrl() : "http://127.0.0.1:9"}};
}

std::vector<std::string> UpdateFixture::UpdaterCommand(const std::vector<std::string>& relaunch, bool separator) const
{
    std::vector<std::string> argv{UPDATER_BINARY, "--product-sku", "demo"};
    if (separator)
        argv.push_back("--");
    argv.insert(argv.end(), relaunch.begin(), relaunch.end());
    return argv;
}

std::vector<std::string> UpdateFixture::InstallerCalls() const
{
    return ReadLines(scripts / "installer.calls");
}

std::vector<std::string> UpdateFixture::ProductCalls() const
{
    return ReadLines(scripts / "product.calls");
}

std::vector<std::string> UpdateFixture::WaitForProductCalls() const
{
    // Returns at the first recorded call or after five seconds, so an empty result means the
    // product did not start in that time. Calls that follow the first are not waited for.
    TestSupport::WaitUntil([&] { return !ProductCalls().empty(); }, std::chrono::seconds(5),
                           std::chrono::milliseconds(50));
    return ProductCalls();
}

fs::path UpdateFixture::StagingFolder() const
{
    return home / ".cache" / "telvora" / "updater" / "demo";
}

std::vector<std::string> UpdateFixture::Staged() const
{
    std::vector<std::string> names;
    const fs::path folder = StagingFolder();
    // A folder that was never created counts as empty, so a run that staged nothing needs no
    // special case.
    if (!fs::is_directory(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string UpdateFixture::ManagerLog() const
{
    const fs::path folder = home / "updatemanager" / "logs";
    std::string text;
    if (!fs::is_directory(folder))
        return text;
    // The folder is listed in no particular order, so records are sure to be in sequence only
    // within one log file.
    for (const auto& entry : fs::directory_iterator(folder))
        text += ReadFile(entry.path());
    return text;
}

void PublishDemoRelease(const fs::path& root, const std::string& baseUrl, const fs::path& installer,
                        const std::vector<std::string>& extra)
{
    std::vector<std::string> argv{std::string(TEST_TOOLS_DIR) + "/publish-release",
                                  "--root", root.string(), "--base-url", baseUrl, "--sku", "demo",
                                  "--version", "2.0.0", "--installer", installer.string()};
    // The extra options come after the fixed ones. A failed ASSERT below leaves only this
    // function, and the caller goes on.
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The tool starts python3 once per JSON member: on a machine busy with
    // builds that alone can take half a minute.
    const auto result = RunProcess(argv, {}, std::chrono::seconds(120));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
}

::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" missing (or out of order) in:\n" << text;
        // The search resumes behind the part just found, so a part listed twice must occur twice:
        // in "a b a" the parts "a", "a" match at 0 and 4, while "b", "b" fails.
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace TestSupport
