// updatemanager-cli as a user or a script runs it: a real binary against a real
// nginx, with the user's folders (those the updater stages installers and keeps its
// state in, and on POSIX the log) in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "download/FileChecksum.h"
#include "support/ChildProcess.h"
#include "support/Environment.h"
#include "support/FaultServer.h"
#include "support/ForwardProxy.h"
#include "support/NginxServer.h"
#include "support/PeFixture.h"
#include "support/Process.h"
#include "support/ReleaseAnswer.h"
#include "support/ReleaseTestKeys.h"
#include "support/ScriptInstaller.h"
#include "support/PlatformLimits.h"
#include "support/TempDir.h"
#include "support/UserFolders.h"
#include "support/WaitUntil.h"

namespace fs = boost::filesystem;
using namespace TestSupport;

namespace {

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A byte pattern that does not repeat in short periods, so a misplaced block changes the digest.
std::string Content(size_t size)
{
    std::string content(size, '\0');
    uint32_t x = 12345;
    for (char& c : content) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return content;
}

// Text written by the command line as the tests read it: on Windows the C
// runtime writes each line end as CR LF, which is turned back into LF here (a
// lone CR, as a terminal's progress line would use, stays).
std::string LfLineEnds(std::string text)
{
#ifdef _WIN32
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
#endif
    return text;
}

ProcessResult AsText(ProcessResult result)
{
    result.output = LfLineEnds(result.output);
    result.errors = LfLineEnds(result.errors);
    return result;
}

// The first product of `status --json`'s output; an empty tree (and a failure)
// when the output is not that JSON.
boost::property_tree::ptree FirstProduct(const std::string& json)
{
    boost::property_tree::ptree tree;
    std::istringstream in(json);
    try {
        boost::property_tree::read_json(in, tree);
        return tree.get_child("products").front().second;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << json;
        return {};
    }
}

// The JSON type of every member of `json` by its path ("products[].sku" for
// the members of the list's items), read with a strict parser; a failure and
// nothing when `json` is not one JSON document.
std::map<std::string, std::string> MemberTypes(const std::string& json)
{
    std::map<std::string, std::string> types;
    std::function<void(const Poco::Dynamic::Var&, const std::string&)> walk = [&](const Poco::Dynamic::Var& value,
                                                                                    const std::string& path) {
        std::string type;
        if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
            type = "object";
            const Poco::JSON::Object::Ptr object = value.extract<Poco::JSON::Object::Ptr>();
            for (const auto& [name, member] : *object)
                walk(member, path.empty() ? name : path + "." + name);
        } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
            type = "list";
            const Poco::JSON::Array::Ptr list = value.extract<Poco::JSON::Array::Ptr>();
            for (const Poco::Dynamic::Var& item : *list)
                walk(item, path + "[]");
        } else if (value.isString()) {
            type = "string";
        } else if (value.isInteger()) {
            type = "integer";
        } else if (value.isBoolean()) {
            type = "boolean";
        } else if (value.isEmpty()) {
            type = "null";
        } else {
            type = "number";
        }
        if (!path.empty()) {
            const auto [entry, added] = types.emplace(path, type);
            if (!added && entry->second != type)
                entry->second += " or " + type;
        }
    };
    try {
        Poco::JSON::Parser parser;
        walk(parser.parse(json), "");
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.displayText() << "\n" << json;
    }
    return types;
}

class CliTest : public ::testing::Test
{
protected:
    explicit CliTest(const std::string& serverConfig = "") : server(webRoot.Path(), serverConfig) {}

    std::map<std::string, std::string> Environment() const
    {
        std::map<std::string, std::string> env = {
            {"TELVORA_RESOURCES_HOST", resourcesHost}, {"http_proxy", ""}, {"HTTP_PROXY", ""},
            {"https_proxy", ""}, {"HTTPS_PROXY", ""}, {"no_proxy", ""}, {"NO_PROXY", ""}};
        for (const auto& [name, value] : folders.ChildEnvironment())
            env[name] = value;
        for (const auto& [name, value] : extraEnvironment) {
#ifdef _WIN32
            // Windows has one variable per name whatever its case: the one a test
            // sets replaces the cleared one ("HTTP_PROXY" and "http_proxy").
            for (auto it = env.begin(); it != env.end();)
                it = _stricmp(it->first.c_str(), name.c_str()) == 0 ? env.erase(it) : std::next(it);
#endif
            env[name] = value;
        }
        return env;
    }

    ProcessResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), CLI_BINARY);
        return AsText(RunProcess(arguments, Environment(), std::chrono::seconds(60)));
    }

    // Publishes `content` as release `version` of `sku`: the installer under
    // /downloads/ and the resources server's answer, with the file's size and MD5
    // unless `checksum` says otherwise. `sign` adds a signed release's members.
    void Publish(const std::string& sku, const std::string& version, const std::string& content,
                 const std::string& fileName = "setup.bin", const std::string& checksum = "",
                 const std::function<void(ReleaseRecord&)>& sign = {})
    {
        const fs::path installer = webRoot / "downloads" / fileName;
        WriteFile(installer, content);
        fs::permissions(installer, fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
        fs::permissions(installer.parent_path(),
                        fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
        ReleaseRecord release;
        release.sku = sku;
        release.name = "Product " + sku;
        release.version = version;
        release.permalink = server.BaseUrl() + "/downloads/" + fileName;
        release.siteLink = "http://example.invalid/";
        release.size = content.size();
        release.checksum = checksum.empty() ? Telvora::UpdateManager::FileMd5(installer) : checksum;
        if (sign)
            sign(release);
        WriteRelease(webRoot.Path(), sku, ReleaseAnswer(release));
    }

    // Where the installer of SKU1 is staged.
    fs::path Staging() const { return folders.Staging("SKU1"); }

    TempDir home{"cli-home"};
    ScopedUserFolders folders{home.Path()};
    TempDir webRoot{"cli-web"};
    NginxServer server;
    std::string resourcesHost = server.BaseUrl();
    std::map<std::string, std::string> extraEnvironment;
};

TEST_F(CliTest, UsageErrorsExitTwoWithOneLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "SKU1"},
        {"status"},
        {"status", "--force", "SKU1"},
        {"status", "--scanner"},
        {"scan"},
        {"scan", "--scanner", "x.json", "SKU1"},
        {"download"},
        {"install"},
        {"install", "SKU1", "SKU2"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (const std::string& a : arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(2, result.exitCode);
        EXPECT_EQ(1, LineCount(result.errors)) << result.errors;
        EXPECT_EQ(0u, result.errors.rfind("updatemanager-cli: ", 0)) << result.errors;
        EXPECT_EQ("", result.output);
    }
    const ProcessResult help = Run({"download", "--help"});
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.output.find("Exit codes: 0 success, 1 failure, 2 usage error."));
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(0, version.exitCode);
    // The configured build of the tests trusts no key, and says so.
    EXPECT_EQ("updatemanager-cli " UPDATER_VERSION "\nunsigned build: releases are accepted without a signature\n",
              version.output);
    EXPECT_EQ("", version.errors);
}

// Whether a build takes unsigned releases is shown once by --version and by
// status, and only by a build without keys.
TEST_F(CliTest, UnsignedBuildSaysSoInVersionAndStatus)
{
    Publish("SKU1", "2.0.0.0", "installer");
    const std::string line = "unsigned build: releases are accepted without a signature\n";
    auto count = [](const ProcessResult& result) {
        const std::string text = result.output + result.errors;
        int found = 0;
        for (size_t at = text.find("unsigned build"); at != std::string::npos; at = text.find("unsigned build", at + 1))
            ++found;
        return found;
    };
    struct Case
    {
        const char* name;
        std::string binary;
        bool unsignedBuild;
    };
    const Case cases[] = {{"configured without keys", CLI_BINARY, true},
                          {"linked to the tests' key", CLI_TESTKEYS_BINARY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = c.unsignedBuild ? 1 : 0;
        const ProcessResult version = AsText(RunProcess({c.binary, "--version"}, Environment(), std::chrono::seconds(60)));
        EXPECT_EQ(0, version.exitCode);
        EXPECT_EQ("updatemanager-cli " UPDATER_VERSION "\n" + (c.unsignedBuild ? line : ""), version.output);

        const ProcessResult table = AsText(RunProcess({c.binary, "status", "SKU1"}, Environment(), std::chrono::seconds(60)));
        EXPECT_EQ(expected, count(table)) << table.output << table.errors;
        if (c.unsignedBuild) {
            ASSERT_EQ(0, table.exitCode) << table.errors;
            ASSERT_GE(table.output.size(), line.size());
            EXPECT_EQ(line, table.output.substr(table.output.size() - line.size())) << "the last line";
        }

        const ProcessResult json =
            AsText(RunProcess({c.binary, "status", "--json", "SKU1"}, Environment(), std::chrono::seconds(60)));
        EXPECT_EQ(expected, count(json)) << json.output << json.errors;
        boost::property_tree::ptree tree;
        std::istringstream in(json.output);
        ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << json.output;
        EXPECT_EQ(c.unsignedBuild ? "unsigned build" : "", tree.get<std::string>("build", "")) << json.output;
    }
}

TEST_F(CliTest, StatusAsTableAndJson)
{
    Publish("SKU1", "2.0.0.0", "installer");
    const ProcessResult table = Run({"status", "SKU1"});
    ASSERT_EQ(0, table.exitCode) << table.errors;
    EXPECT_EQ("", table.errors);
    std::istringstream lines(table.output);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(0u, header.rfind("SKU ", 0)) << table.output;
    for (const char* part : {"SKU1", "Product SKU1", "not_installed", "2.0.0.0", "update needed"})
        EXPECT_NE(std::string::npos, row.find(part)) << part << "\n" << table.output;
    // A build without release keys checks no signature: the last column says so.
    EXPECT_EQ(header.size() - 6, header.rfind("SIGNED")) << table.output;
    EXPECT_EQ(row.size() - 2, row.rfind("no")) << table.output;

    const ProcessResult json = Run({"status", "--json", "SKU1"});
    ASSERT_EQ(0, json.exitCode) << json.errors;
    const boost::property_tree::ptree product = FirstProduct(json.output);
    EXPECT_EQ("SKU1", product.get<std::string>("sku"));
    EXPECT_EQ("not_installed", product.get<std::string>("installed"));
    EXPECT_EQ("2.0.0.0", product.get<std::string>("latest"));
    EXPECT_EQ("update needed", product.get<std::string>("status"));
    EXPECT_EQ("unsigned", product.get<std::string>("signature"));
}

// Every JSON document the command line writes keeps its types: texts are
// strings, the keys document's version a number, and a list with nothing in
// it is still a list.
TEST_F(CliTest, JsonOutputKeepsItsTypes)
{
    Publish("SKU1", "2.0.0.0", "installer");
    // An answer without a name is no product: the list stays empty.
    WriteRelease(webRoot.Path(), "NONAME",
                 R"({"total": 1, "resources": [{"product_sku": "NONAME", "version": "2.0", )"
                 R"("permalink": "http://h/s.exe", "resources_site_link": "http://h/"}]})");
    WriteFile(home / "empty-scanner.json", R"({ "scanner": [] })");
    const std::map<std::string, std::string> product = {
        {"products", "list"},           {"products[]", "object"},        {"products[].sku", "string"},
        {"products[].name", "string"},
        {"products[].installed", "string"}, {"products[].latest", "string"}, {"products[].status", "string"},
        {"products[].signature", "string"}, {"build", "string"}};
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::map<std::string, std::string> types;
    };
    const Case cases[] = {
        {"status of a product", {"status", "--json", "SKU1"}, 0, product},
        {"status of nothing readable", {"status", "--json", "NONAME"}, 1, {{"products", "list"}, {"build", "string"}}},
        {"scan that finds nothing", {"scan", "--json", "--scanner", (home / "empty-scanner.json").string()}, 0,
         {{"products", "list"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = Run(c.arguments);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(c.types, MemberTypes(result.output)) << result.output;
    }
}

TEST_F(CliTest, ProductsWithoutAnAnswerFail)
{
    Publish("SKU1", "2.0.0.0", "installer");
    struct Case
    {
        const char* name;
        std::string host;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"unpublished SKU", server.BaseUrl(), {"status", "SKU1", "NOPE"}},
        {"server down", "http://127.0.0.1:" + std::to_string(FindFreePort()), {"status", "SKU1"}},
        {"download of unpublished SKU", server.BaseUrl(), {"download", "NOPE"}},
        {"install of unpublished SKU", server.BaseUrl(), {"install", "NOPE"}},
        {"unreadable scanner file", server.BaseUrl(), {"scan", "--scanner", (home / "missing.json").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resourcesHost = c.host;
        const ProcessResult result = Run(c.arguments);
        EXPECT_EQ(1, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(1, LineCount(result.errors)) << result.errors;
        EXPECT_EQ(0u, result.errors.rfind("updatemanager-cli: ", 0)) << result.errors;
    }
}

TEST_F(CliTest, ScanFindsInstalledProducts)
{
    Publish("STUDIO", "5.0.0.0", "installer");
    PeFixtureOptions studio;
    studio.fileVersionMS = 0x00040002;
    studio.fileVersionLS = 0x00000007;
    fs::create_directories(home / "apps");
    WriteFile(home / "apps/studio.exe", BuildPeFile(studio));
    const std::string user = folders.UserPlaceholder();
    if (user.empty())
        GTEST_SKIP() << "the temporary folder " << home.Str() << " is not inside the user's profile";
    WriteFile(home / "scanner.json", R"({ "scanner": [
      { "name": "Studio", "sku": "STUDIO", "rules": [ { "file": ")" + user + R"(/apps/studio.exe" } ] },
      { "name": "Absent", "sku": "ABSENT", "rules": [ { "file": ")" + user + R"(/apps/nowhere.exe" } ] } ] })");
    const ProcessResult result = Run({"scan", "--scanner", (home / "scanner.json").string()});
    ASSERT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ(2, LineCount(result.output)) << result.output; // the header and STUDIO
    for (const char* part : {"STUDIO", "4.2.0.7", "5.0.0.0", "update needed"})
        EXPECT_NE(std::string::npos, result.output.find(part)) << part << "\n" << result.output;
}

TEST_F(CliTest, DownloadResumesVerifiesAndForces)
{
    const std::string content = Content(300000);
    Publish("SKU1", "2.0.0.0", content);
    fs::create_directories(Staging());
    WriteFile(Staging() / "setup.bin", content.substr(0, 100000));

    const ProcessResult first = Run({"download", "SKU1"});
    ASSERT_EQ(0, first.exitCode) << first.output << first.errors;
    EXPECT_EQ(content, ReadFile(Staging() / "setup.bin"));
    EXPECT_TRUE(server.AccessLogHas("\"bytes=100000-\""));
    // Not a terminal: plain progress lines, no carriage returns.
    EXPECT_NE(std::string::npos, first.output.find("SKU1: 100% (300000 of 300000 bytes)")) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find('\r'));
    EXPECT_NE(std::string::npos, first.output.find("SKU1: downloaded and verified: " + (Staging() / "setup.bin").string()));

    const ProcessResult again = Run({"download", "SKU1"});
    EXPECT_EQ(0, again.exitCode);
    EXPECT_NE(std::string::npos, again.output.find("already downloaded")) << again.output;

    WriteFile(Staging() / "setup.bin", content.substr(0, 100000));
    fs::remove(Staging() / "setup.bin.confirm");
    const size_t before = server.AccessLogLines(1).size();
    const ProcessResult forced = Run({"download", "--force", "SKU1"});
    ASSERT_EQ(0, forced.exitCode) << forced.errors;
    EXPECT_EQ(content, ReadFile(Staging() / "setup.bin"));
    const std::vector<std::string> lines = server.AccessLogLines(before + 2);
    EXPECT_NE(std::string::npos, lines.back().find("GET /downloads/setup.bin HTTP/1.1\" 200 \"-\"")) << lines.back();
}

TEST_F(CliTest, ABrokenReleaseFailsTheDownload)
{
    // The release announces another digest than the file has.
    Publish("SKU1", "2.0.0.0", Content(5000), "setup.bin", "0123456789abcdef0123456789abcdef");
    const ProcessResult result = Run({"download", "SKU1"});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.errors.find("SKU1: download failed")) << result.errors;
}

TEST_F(CliTest, InstallRunsTheVerifiedInstaller)
{
    struct Case
    {
        const char* name;
        int installerExit;
        bool interactive;
        int expectedExit;
        const char* expectedArguments; // nullptr: the installer must not run
        const char* binary;
    };
    const Case cases[] = {
        {"silent", 0, false, 0, "[/SILENT]", CLI_BINARY},
        {"interactive", 0, true, 0, "", CLI_BINARY},
        {"failing installer", 3, false, 1, "[/SILENT]", CLI_BINARY},
        // Built to require a publisher that the script installer, which
        // carries no signature, is not signed by.
        {"publisher pinned", 0, false, 1, nullptr, CLI_TESTPINNED_BINARY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path record = home / "installer-record.txt";
        fs::remove(record);
        EmptyFolder(Staging());
        std::ostringstream script;
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << record.string() << "'; done\n"
               << "echo >> '" << record.string() << "'\nexit " << c.installerExit << "\n";
        Publish("SKU1", "2.0.0.0", ScriptInstaller(script.str()), "setup.sh");

        const ProcessResult early = Run({"install", "SKU1"});
        EXPECT_EQ(1, early.exitCode);
        EXPECT_NE(std::string::npos, early.errors.find("run 'updatemanager-cli download SKU1' first")) << early.errors;

        ASSERT_EQ(0, Run({"download", "SKU1"}).exitCode);
        std::vector<std::string> arguments = {"install", "SKU1"};
        if (c.interactive)
            arguments.insert(arguments.begin() + 1, "--interactive");
        arguments.insert(arguments.begin(), c.binary);
        const ProcessResult result = AsText(RunProcess(arguments, Environment(), std::chrono::seconds(60)));
        EXPECT_EQ(c.expectedExit, result.exitCode) << result.output << result.errors;
        if (c.expectedArguments == nullptr)
            EXPECT_FALSE(fs::exists(record)) << "the installer ran";
        else
            EXPECT_EQ(std::string(c.expectedArguments) + "\n", ReadFile(record));
        if (c.expectedExit == 0)
            EXPECT_NE(std::string::npos, result.output.find("SKU1: installation complete")) << result.output;
        else
            EXPECT_NE(std::string::npos, result.errors.find("SKU1: installation failed")) << result.errors;
    }
}

// A link at the installer's path leads to the user's own file: download and
// install refuse it and leave it byte for byte (and mode for mode) as it was;
// a forced download removes the link and fetches a file of its own.
TEST_F(CliTest, LinksAtTheInstallerPathAreNeverWrittenOrRun)
{
    // Hard links first: where symbolic links cannot be checked, the test skips after them.
    for (bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        if (symbolic && !SymbolicLinksUnsupported().empty())
            GTEST_SKIP() << SymbolicLinksUnsupported();
        TempDir elsewhere("cli-user");
        const auto plant = [&](const fs::path& user, const fs::path& at) {
            fs::remove(at);
            if (symbolic)
                fs::create_symlink(user, at);
            else
                fs::create_hard_link(user, at);
        };

        // Download: the user's file looks like a partial download of the release.
        const std::string content = Content(300000);
        Publish("SKU1", "2.0.0.0", content);
        EmptyFolder(Staging());
        const fs::path userFile = elsewhere / "data.bin";
        WriteFile(userFile, content.substr(0, 100000));
        plant(userFile, Staging() / "setup.bin");
        const ProcessResult refused = Run({"download", "SKU1"});
        EXPECT_EQ(1, refused.exitCode) << refused.output << refused.errors;
        EXPECT_TRUE(ReadFile(userFile) == content.substr(0, 100000));
        const ProcessResult forced = Run({"download", "--force", "SKU1"});
        EXPECT_EQ(0, forced.exitCode) << forced.output << forced.errors;
        EXPECT_TRUE(ReadFile(Staging() / "setup.bin") == content);
        EXPECT_TRUE(ReadFile(userFile) == content.substr(0, 100000));

        // Install: the user's script, with the verified installer's very content.
        const fs::path record = home / "installer-record.txt";
        fs::remove(record);
        const std::string script = ScriptInstaller("#!/bin/sh\necho ran >> '" + record.string() + "'\nexit 0\n");
        Publish("SKU1", "2.0.0.0", script, "setup.sh");
        ASSERT_EQ(0, Run({"download", "SKU1"}).exitCode);
        const fs::path userScript = elsewhere / "tool.sh";
        WriteFile(userScript, script);
        fs::permissions(userScript, fs::owner_read | fs::owner_write);
        // As the system shows them (Windows has only a read-only flag).
        const fs::perms before = fs::status(userScript).permissions();
        plant(userScript, Staging() / "setup.sh");
        const ProcessResult install = Run({"install", "SKU1"});
        EXPECT_EQ(1, install.exitCode) << install.output << install.errors;
        EXPECT_FALSE(fs::exists(record)) << "the user's file was run";
        EXPECT_EQ(before, fs::status(userScript).permissions());
        EXPECT_EQ(script, ReadFile(userScript));
    }
}

// Without a staging folder (no home folder at all) nothing is downloaded,
// least of all into the folder the program happens to run in.
TEST_F(CliTest, DownloadWithoutADownloadsFolderFails)
{
    if (!RunningAsRoot() || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run as a user without a home folder";
    Publish("SKU1", "2.0.0.0", Content(20000));
    TempDir work("cli-work");
    fs::permissions(work.Path(), fs::all_all);
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        extraEnvironment[variable] = "";
    // A user id with no entry in the user database: no home folder to fall back on.
    const ProcessResult result = RunProcess(
        {"/usr/bin/setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", CLI_BINARY, "download", "SKU1"},
        Environment(), std::chrono::seconds(60), work.Str());
    EXPECT_EQ(1, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.errors.find("SKU1: cannot download")) << result.errors;
    EXPECT_TRUE(fs::is_empty(work.Path())) << "something was written into the working folder";
}

TEST_F(CliTest, RequestsGoThroughTheProxy)
{
    Publish("SKU1", "2.0.0.0", Content(20000));
    ForwardProxy proxy("cli", "CliProxyPass");
    extraEnvironment["HTTP_PROXY"] = proxy.Url();
    const ProcessResult result = Run({"download", "SKU1"});
    ASSERT_EQ(0, result.exitCode) << result.errors;
    EXPECT_TRUE(proxy.Forwarded("/api/resources/soft/SKU1/windows/latest")) << proxy.Log();
    EXPECT_TRUE(proxy.Forwarded("/downloads/setup.bin")) << proxy.Log();
    // The password reaches neither the output nor the update manager's log.
    std::string logs;
    for (const auto& entry : fs::recursive_directory_iterator(folders.LogFolder()))
        if (fs::is_regular_file(entry.path()))
            logs += ReadFile(entry.path());
    EXPECT_EQ(std::string::npos, (logs + result.output + result.errors).find("CliProxyPass"));
}

// A download slow enough to be interrupted half way.
class CliInterruptTest : public CliTest
{
protected:
    CliInterruptTest() : CliTest("location /downloads/ { limit_rate 400k; }") {}
};

TEST_F(CliInterruptTest, CtrlCStopsCleanlyAndTheNextRunResumes)
{
    const std::string content = Content(2000000);
    Publish("SKU1", "2.0.0.0", content);
    const fs::path out = home / "out.txt";
    const fs::path err = home / "err.txt";
    const std::map<std::string, std::string> env = Environment();

    ChildOptions options;
    options.argv = {CLI_BINARY, "download", "SKU1"};
    options.environment = env;
    options.outputPath = out.string();
    options.errorPath = err.string();
    ChildProcess cli(options);
    // Interrupt once part of the file is on disk (at most 20 s).
    const fs::path partial = Staging() / "setup.bin";
    boost::system::error_code error;
    TestSupport::WaitUntil([&] { return fs::file_size(partial, error) >= 300000 && !error; }, std::chrono::seconds(20),
                           std::chrono::milliseconds(20));
    cli.Signal(SIGINT);
    if (!cli.Wait(std::chrono::seconds(20))) {
        cli.Kill();
        FAIL() << "the CLI did not stop after Ctrl-C";
    }
    ASSERT_EQ(0, cli.TermSignal());
    EXPECT_EQ(1, cli.ExitCode());
    EXPECT_NE(std::string::npos, ReadFile(err).find("run the same command again to resume")) << ReadFile(err);

    const uintmax_t kept = fs::file_size(partial);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, content.size());
    EXPECT_EQ(content.substr(0, kept), ReadFile(partial));
    EXPECT_FALSE(fs::exists(Staging() / "setup.bin.confirm"));

    const ProcessResult resumed = Run({"download", "SKU1"});
    ASSERT_EQ(0, resumed.exitCode) << resumed.errors;
    EXPECT_TRUE(server.AccessLogHas("\"bytes=" + std::to_string(kept) + "-\"")) << server.AccessLog();
    EXPECT_EQ(content, ReadFile(partial));
}

} // namespace

namespace {

// Whether `text` holds a byte that a terminal acts on, other than line ends
// and tabs (which cannot leave their line; the log's product dump has them).
bool HasRawControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f;
    });
}

} // namespace

// Names and versions from the server can neither drive the terminal nor forge
// log lines: the table shows them escaped, the JSON keeps them as \u escapes,
// and the log file holds one line per record.
TEST_F(CliTest, ServerTextsAreEscapedOnTheTerminalAndInTheLog)
{
    const std::string name = "Product\n[2026-01-01 00:00:00.000000]: | app      |  <info> forged \x1b]0;title\x07";
    const std::string version = "2.0.0\x1b[2J";
    WriteRelease(webRoot.Path(), "SKU1",
                 R"({"total": 1, "resources": [{"product_sku": "SKU1", )"
                 R"("name": "Product\n[2026-01-01 00:00:00.000000]: | app      |  <info> forged \u001b]0;title\u0007", )"
                 R"("version": "2.0.0\u001b[2J", "permalink": "http://127.0.0.1:1/set\u001b[2Jup.exe", )"
                 R"("resources_site_link": "http://example.invalid/"}]})");

    const ProcessResult table = Run({"status", "SKU1"});
    EXPECT_EQ(0, table.exitCode) << table.errors;
    EXPECT_FALSE(HasRawControl(table.output)) << table.output;
    // The header, the product and the unsigned build's line.
    EXPECT_EQ(3, LineCount(table.output)) << table.output;
    EXPECT_NE(std::string::npos,
              table.output.find("Product\\n[2026-01-01 00:00:00.000000]: | app      |  <info> forged \\x1b]0;title\\x07"))
        << table.output;
    EXPECT_NE(std::string::npos, table.output.find("2.0.0\\x1b[2J")) << table.output;

    const ProcessResult json = Run({"status", "--json", "SKU1"});
    EXPECT_EQ(0, json.exitCode) << json.errors;
    EXPECT_FALSE(HasRawControl(json.output)) << json.output;
    const boost::property_tree::ptree product = FirstProduct(json.output);
    EXPECT_EQ(name, product.get<std::string>("name"));
    EXPECT_EQ(version, product.get<std::string>("latest"));

    std::string log;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.LogFolder()))
        log += LfLineEnds(ReadFile(entry.path()));
    ASSERT_NE(std::string::npos, log.find("forged")) << log;
    EXPECT_FALSE(HasRawControl(log)) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(0u, line.rfind("[", 0)) << line;
}

// Answers that cannot be read safely (deep nesting, members of the wrong kind)
// end like any unusable answer: exit code 1 and one error line.
TEST_F(CliTest, HostileAnswersFailWithOneErrorLine)
{
    WriteRelease(webRoot.Path(), "DEEP", std::string(100000, '['));
    WriteRelease(webRoot.Path(), "KINDS",
                 R"({"total": 1, "resources": [{"product_sku": "KINDS", "name": {"en": "x"}, "version": "2.0", )"
                 R"("permalink": "http://h/s.exe", "resources_site_link": "http://h/"}]})");
    for (const char* sku : {"DEEP", "KINDS"}) {
        SCOPED_TRACE(sku);
        const ProcessResult result = Run({"status", sku});
        EXPECT_EQ(1, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(1, LineCount(result.errors)) << result.errors;
        EXPECT_EQ(0u, result.errors.rfind("updatemanager-cli: ", 0)) << result.errors;
    }
}

// A staged release that has not reached this installation: status says so
// (in the table's STATUS column, and in the JSON beside the status), download
// has nothing to fetch, and both succeed; at 100 % it is offered.
TEST_F(CliTest, StagedReleasesAreNotYetOffered)
{
    const auto stagedTo = [](const char* percent) { return [percent](ReleaseRecord& r) { r.rolloutPercent = percent; }; };
    Publish("SKU1", "2.0.0.0", "installer", "setup.bin", "", stagedTo("0"));
    const ProcessResult table = Run({"status", "SKU1"});
    ASSERT_EQ(0, table.exitCode) << table.errors;
    EXPECT_NE(std::string::npos, table.output.find("staged: not yet offered")) << table.output;

    const ProcessResult json = Run({"status", "--json", "SKU1"});
    ASSERT_EQ(0, json.exitCode) << json.errors;
    const boost::property_tree::ptree product = FirstProduct(json.output);
    EXPECT_EQ("up-to-date", product.get<std::string>("status"));
    EXPECT_EQ("staged: not yet offered", product.get<std::string>("rollout", ""));

    const ProcessResult download = Run({"download", "SKU1"});
    EXPECT_EQ(0, download.exitCode) << download.output << download.errors;
    EXPECT_NE(std::string::npos, download.output.find("nothing to download")) << download.output;
    EXPECT_EQ(std::string::npos, server.AccessLog().find("GET /downloads/setup.bin")) << server.AccessLog();

    Publish("SKU1", "2.0.0.0", "installer", "setup.bin", "", stagedTo("100"));
    const ProcessResult offered = Run({"status", "SKU1"});
    ASSERT_EQ(0, offered.exitCode) << offered.errors;
    EXPECT_NE(std::string::npos, offered.output.find("update needed")) << offered.output;
    EXPECT_EQ(std::string::npos, offered.output.find("staged")) << offered.output;
}

// `time` as strftime writes it in UTC.
std::string UtcText(std::time_t time, const char* format)
{
    char text[64];
    std::strftime(text, sizeof text, format, std::gmtime(&time));
    return text;
}

// A server that answers 429 or 503 with Retry-After: the command prints the
// time it named (seconds from the answer, or the date; a past date is now) in
// one error line and exits 1.
TEST_F(CliTest, AServerThatAsksToWaitFailsNamingTheTime)
{
    const char* const rfc3339 = "%Y-%m-%dT%H:%M:%SZ";
    const std::time_t now = std::time(nullptr);
    const std::string inTwoHours = UtcText(now + 7200, "%a, %d %b %Y %H:%M:%S GMT");
    const struct
    {
        const char* status;
        std::string retryAfter;
        std::time_t earliest; // the time shown lies between these, to the second
        std::time_t latest;
    } cases[] = {
        {"503 Service Unavailable", "3600", now + 3600, now + 3600 + 60},
        {"429 Too Many Requests", inTwoHours, now + 7200, now + 7200},
        {"503 Service Unavailable", "Wed, 18 Dec 2024 06:30:00 GMT", now, now + 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.retryAfter);
        FaultServer busy({RawResponse(c.status, {"Retry-After: " + c.retryAfter, "Content-Length: 0"})});
        resourcesHost = busy.BaseUrl();
        const ProcessResult result = Run({"status", "SKU1"});
        EXPECT_EQ(1, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(1, LineCount(result.errors)) << result.errors;
        const std::string said = "updatemanager-cli: SKU1: the resources server asks not to be asked again before ";
        ASSERT_EQ(0u, result.errors.rfind(said, 0)) << result.errors;
        // The texts have one layout: their order is the times' order.
        const std::string shown = result.errors.substr(said.size(), 20);
        EXPECT_LE(UtcText(c.earliest, rfc3339), shown);
        EXPECT_GE(UtcText(c.latest, rfc3339), shown);
        EXPECT_EQ(1u, busy.Requests().size());
    }
}

// The command line linked to the tests' release key reports, per release,
// whether it passed the signature checks: a signed one is shown as usual, an
// unsigned or tampered one as refused with the check it failed.
TEST_F(CliTest, KeyedStatusShowsEachReleasesSignatureCheck)
{
    const std::string content = Content(4096);
    Telvora::UpdateManager::SignedRelease fields;
    fields.version = "2.0.0";
    fields.size = content.size();
    fields.sha256 = Sha256Hex(content);
    fields.md5 = Md5Hex(content);
    fields.expires = ExpiresIn(std::chrono::hours(24 * 30));
    auto signedMembers = [&](const std::string& sku) {
        fields.sku = sku;
        BuildTestKey().SignRelease(fields);
        return [signature = fields](ReleaseRecord& release) {
            release.sha256 = signature.sha256;
            release.expires = signature.expires;
            release.signature = signature.signature;
        };
    };
    Publish("SIGNED", "2.0.0", content, "signed.bin", "", signedMembers("SIGNED"));
    Publish("UNSIGNED", "2.0.0", content, "unsigned.bin");
    // Signed as 2.0.0, announced as 2.0.1.
    Publish("TAMPERED", "2.0.1", content, "tampered.bin", "", signedMembers("TAMPERED"));

    struct Expected
    {
        const char* sku;
        const char* cell;   // the SIGNED column
        const char* member; // the JSON "signature"
    };
    const Expected expected[] = {{"SIGNED", "yes", "verified"},
                                 {"UNSIGNED", "refused: missing signature", "refused: missing signature"},
                                 {"TAMPERED", "refused: no trusted key", "refused: no trusted key"}};
    const std::vector<std::string> skus = {"SIGNED", "UNSIGNED", "TAMPERED"};

    std::vector<std::string> table = {CLI_TESTKEYS_BINARY, "status"};
    table.insert(table.end(), skus.begin(), skus.end());
    const ProcessResult shown = AsText(RunProcess(table, Environment(), std::chrono::seconds(60)));
    EXPECT_EQ(1, shown.exitCode) << "refused releases fail the command";
    EXPECT_EQ(2, LineCount(shown.errors)) << shown.errors;
    EXPECT_NE(std::string::npos, shown.errors.find("UNSIGNED: the release was refused (missing signature)"))
        << shown.errors;
    EXPECT_NE(std::string::npos, shown.errors.find("TAMPERED: the release was refused (no trusted key)"))
        << shown.errors;
    std::istringstream lines(shown.output);
    std::string header;
    std::getline(lines, header);
    const size_t column = header.rfind("SIGNED");
    ASSERT_NE(std::string::npos, column) << shown.output;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.sku);
        std::string row;
        ASSERT_TRUE(static_cast<bool>(std::getline(lines, row))) << shown.output;
        EXPECT_EQ(0u, row.rfind(std::string(e.sku) + " ", 0)) << shown.output;
        EXPECT_EQ(std::string(e.cell), row.substr(column)) << shown.output;
    }

    std::vector<std::string> json = {CLI_TESTKEYS_BINARY, "status", "--json"};
    json.insert(json.end(), skus.begin(), skus.end());
    const ProcessResult listed = AsText(RunProcess(json, Environment(), std::chrono::seconds(60)));
    EXPECT_EQ(1, listed.exitCode);
    boost::property_tree::ptree tree;
    std::istringstream in(listed.output);
    boost::property_tree::read_json(in, tree);
    std::map<std::string, std::string> signatures;
    for (const auto& item : tree.get_child("products"))
        signatures[item.second.get<std::string>("sku")] = item.second.get<std::string>("signature");
    for (const Expected& e : expected)
        EXPECT_EQ(e.member, signatures[e.sku]) << e.sku << "\n" << listed.output;
    // Nothing of a release is fetched by a status.
    EXPECT_EQ(std::string::npos, server.AccessLog().find("/downloads/")) << server.AccessLog();
}

namespace {

// The command line built with a root key only: the keys document it trusts and
// whether each release's key is current show in the table (a KEY column and a
// last line) and in the JSON; with no document, nothing but the built-in
// release keys (none here) is trusted.
TEST_F(CliTest, StatusNamesTheKeysDocument)
{
    const std::string content = Content(2048);
    Telvora::UpdateManager::SignedRelease fields;
    fields.sku = "LISTED";
    fields.version = "2.0.0";
    fields.size = content.size();
    fields.sha256 = Sha256Hex(content);
    fields.md5 = Md5Hex(content);
    fields.expires = ExpiresIn(std::chrono::hours(24 * 30));
    BuildTestKey().SignRelease(fields);
    Publish("LISTED", "2.0.0", content, "listed.bin", "", [&](ReleaseRecord& release) {
        release.sha256 = fields.sha256;
        release.expires = fields.expires;
        release.signature = fields.signature;
    });
    auto status = [&](bool json) {
        std::vector<std::string> argv = {CLI_TESTROOTS_BINARY, "status"};
        if (json)
            argv.push_back("--json");
        argv.push_back("LISTED");
        return AsText(RunProcess(argv, Environment(), std::chrono::seconds(60)));
    };

    // No keys document yet: the release's key is trusted by nobody.
    const ProcessResult none = status(false);
    EXPECT_EQ(1, none.exitCode) << none.output << none.errors;
    EXPECT_NE(std::string::npos, none.errors.find("LISTED: the release was refused (no trusted key)")) << none.errors;
    EXPECT_NE(std::string::npos, none.output.find("keys document: none (only the built-in release keys are trusted)\n"))
        << none.output;
    EXPECT_EQ(std::string::npos, none.output.find("unsigned build")) << "root keys make a signed build";

    // The maker lists the release key in a keys document signed by the root key.
    TempDir keys("cli-keys");
    const ProcessResult exported = RunProcess(
        {"/usr/bin/openssl", "pkey", "-in", BuildTestKeyFile(), "-pubout", "-out", (keys / "release.pub").string()});
    ASSERT_EQ(0, exported.exitCode) << exported.errors;
    const std::string expires = ExpiresIn(std::chrono::hours(24 * 60));
    const ProcessResult published =
        RunProcess({"/bin/bash", std::string(TEST_TOOLS_DIR) + "/publish-release", "keys", "--root", webRoot.Str(),
                    "--version", "4", "--expires", expires, "--release-key", (keys / "release.pub").string(),
                    "--sign-with", TEST_ROOT_KEY_FILE},
                   {}, std::chrono::seconds(120));
    ASSERT_EQ(0, published.exitCode) << published.output << published.errors;

    const ProcessResult table = status(false);
    EXPECT_EQ(0, table.exitCode) << table.output << table.errors;
    std::istringstream lines(table.output);
    std::string header;
    std::string row;
    std::string last;
    std::getline(lines, header);
    std::getline(lines, row);
    std::getline(lines, last);
    EXPECT_EQ(header.size() - 3, header.rfind("KEY")) << table.output;
    EXPECT_EQ(row.size() - 7, row.rfind("current")) << table.output;
    EXPECT_NE(std::string::npos, row.find("  yes  ")) << table.output;
    EXPECT_EQ("keys document: version 4, expires " + expires, last) << table.output;

    const ProcessResult json = status(true);
    EXPECT_EQ(0, json.exitCode) << json.errors;
    boost::property_tree::ptree tree;
    std::istringstream in(json.output);
    ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << json.output;
    EXPECT_EQ("4", tree.get<std::string>("keys_document.version", "")) << json.output;
    const std::map<std::string, std::string> types = MemberTypes(json.output);
    EXPECT_EQ("object", types.count("keys_document") ? types.at("keys_document") : "") << json.output;
    EXPECT_EQ("integer", types.count("keys_document.version") ? types.at("keys_document.version") : "") << json.output;
    EXPECT_EQ("string", types.count("products[].release_key") ? types.at("products[].release_key") : "") << json.output;
    EXPECT_EQ(expires, tree.get<std::string>("keys_document.expires", "")) << json.output;
    const auto& product = tree.get_child("products").begin()->second;
    EXPECT_EQ("verified", product.get<std::string>("signature", ""));
    EXPECT_EQ("current", product.get<std::string>("release_key", "")) << json.output;
}

} // namespace
