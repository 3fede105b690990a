// The tests' own writers of what the scripts write too produce the same bytes:
// nginx's configuration (tests/support/NginxServer against scripts/lib/nginx.sh,
// both filling scripts/lib/nginx.conf.in) and the resources answer
// (tests/support/ReleaseAnswer against tools/publish-release). A fault in
// either writer, or a template the two fill in differently, shows here.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/NginxServer.h"
#include "support/Process.h"
#include "support/ReleaseAnswer.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

using namespace TestSupport;
namespace fs = boost::filesystem;

namespace {

// Parent of the tests folder; the scripts and tools that the tests below run are found from here.
const std::string top = std::string(TEST_SOURCE_DIR) + "/..";

// Gives each row's values both to the shell function nginx_conf and to NginxConfig(), then
// compares the two texts byte for byte. The agreed text must also have its template names filled
// in and pass nginx's own syntax check.
TEST(SharedFixtures, NginxConfigurationIsTheScriptsOwn)
{
    const TempDir work{"nginx-conf"};
    const TempDir root{"nginx-conf-root"};
    const TempDir keys{"nginx-conf-keys"};
    const TestCertificates tls = MakeTestCertificates(keys.Path(), "IP:127.0.0.1");
    // The rows vary the log format, TLS and the extra server text. The last row holds &, a
    // backslash, $ and @ROOT@, which a careless text substitution would expand or alter instead of
    // copying.
    const struct
    {
        const char* what;
        std::string format;
        bool secure;
        std::string server;
    } cases[] = {
        {"plain, the tests' log", "probe", false, ""},
        {"HTTPS, a rate and ranges", "probe", true,
         "    location /downloads/ { limit_rate 1k; }\n    max_ranges 1;"},
        {"the benchmarks' log, several lines", "bench", false,
         "    sendfile on;\n    location /slow/ { limit_rate 16k; }"},
        {"the demos' log, odd characters", "combined", false, "    location /a&b/ { return 204; } # @ROOT@ \\ $x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NginxConfigValues values;
        values.work = (work / "nginx").string();
        values.root = root.Str();
        values.port = 40404;
        values.accessLogFormat = c.format;
        values.serverConfig = c.server;
        // The first word after the -c script becomes $0, so bash sources nginx.sh from it, and
        // "$@" hands on the rest with blanks and newlines intact. The port here must stay equal to
        // values.port, or the two texts differ.
        std::vector<std::string> argv{"/bin/bash", "-c", "source \"$0\" && nginx_conf \"$@\"",
                                      top + "/scripts/lib/nginx.sh", values.work, values.root, "40404",
                                      "--log-format", c.format, "--server", c.server};
        if (c.secure) {
            values.certificate = tls.serverCertificate.string();
            values.certificateKey = tls.serverKey.string();
            argv.insert(argv.end(), {"--tls", values.certificate, values.certificateKey});
        }
        const ProcessResult script = RunProcess(argv);
        ASSERT_EQ(0, script.exitCode) << script.errors;
        const std::string config = NginxConfig(values);
        EXPECT_EQ(config, script.output);
        // The row's own server text is taken out before the search, so only text that came from
        // the template is checked. erase() throws std::out_of_range if that text is not in the
        // configuration word for word.
        std::string filled = config;
        if (!c.server.empty())
            filled.erase(filled.find(c.server), c.server.size());
        // Matches an @NAME@ with no # before it on its line, so a comment may still mention such a
        // name.
        EXPECT_FALSE(std::regex_search(filled, std::regex("\n[^#\n]*@[A-Z_]+@"))) << "a name left unfilled:\n" << config;
        EXPECT_EQ(c.secure, config.find(" ssl;") != std::string::npos) << config;

        // And nginx takes it.
        fs::create_directories(values.work);
        WriteFile(work / "nginx.conf", config);
        // The -t run checks the configuration without serving. The -p and -e options keep relative
        // paths and the early error log inside the temporary folder. With TLS, nginx also loads
        // the certificate and key, so the keys folder has to exist until here.
        const ProcessResult check = RunProcess({"/usr/sbin/nginx", "-t", "-p", values.work + "/", "-c",
                                                (work / "nginx.conf").string(), "-e", values.work + "/error.log"});
        EXPECT_EQ(0, check.exitCode) << check.output << check.errors << config;
    }
}

// Publishes one small installer with differing options and compares the file the tool writes with
// ReleaseAnswer() for a record built here by hand.
TEST(SharedFixtures, ReleaseAnswerIsThePublishingToolsOwn)
{
    const TempDir scratch{"release-answer"};
    // The expected size and digests are computed from this text, which is 17 bytes long.
    const std::string content = "#!/bin/sh\nexit 0\n";
    const fs::path installer = scratch / "setup 2.0.sh";
    WriteFile(installer, content);
    const std::string base = "http://127.0.0.1:8080";
    // Computed once and given to both sides; a second call could fall on a later moment and give
    // another text.
    const std::string expires = ExpiresIn(std::chrono::hours(24));
    // The record the tool signs, with the rollout given (none when empty).
    const auto signedWith = [&](const std::string& rollout) {
        // The rollout is captured by copy because the parameter is gone when the returned function
        // runs; the rest refers to locals of the test, which outlive the rows.
        return [&, rollout](ReleaseRecord& r) {
            // All fields have to be filled before SignRelease(), and expiry and rollout go into
            // the record too, so that it shows what was signed. The byte comparison relies on
            // equal fields giving an equal signature.
            Telvora::UpdateManager::SignedRelease fields;
            fields.sku = r.sku;
            fields.version = r.version;
            fields.size = r.size;
            fields.sha256 = r.sha256;
            fields.md5 = r.checksum;
            fields.expires = r.expires = expires;
            fields.rolloutPercent = r.rolloutPercent = rollout;
            BuildTestKey().SignRelease(fields);
            r.signature = fields.signature;
        };
    };
    // Each row pairs tool options with the change they should make to the plain record. The
    // announced size 5 replaces the real 17 while sha256 still comes from the file, and a rollout
    // of "0" is a value given, unlike the empty one.
    const struct
    {
        const char* what;
        std::vector<std::string> options;
        std::function<void(ReleaseRecord&)> expected;
    } cases[] = {
        {"plain", {}, [](ReleaseRecord&) {}},
        {"a name beyond ASCII, quotes and a backslash",
         {"--name", "Ärger \"软件\" \\ 😀\x7f"},
         [](ReleaseRecord& r) { r.name = "Ärger \"软件\" \\ 😀\x7f"; }},
        {"platform limits", {"--min-os", "6.1", "--max-os", "10.0"},
         [](ReleaseRecord& r) { r.minOs = "6.1", r.maxOs = "10.0"; }},
        {"announced checksum and size", {"--checksum", "0123456789abcdef0123456789abcdef", "--size", "5"},
         [](ReleaseRecord& r) { r.checksum = "0123456789abcdef0123456789abcdef", r.size = 5; }},
        {"another folder", {"--folder", "slow"},
         [&](ReleaseRecord& r) { r.permalink = base + "/slow/setup 2.0.sh"; }},
        {"an expiry", {"--expires", expires}, [&](ReleaseRecord& r) { r.expires = expires; }},
        {"a staged rollout", {"--rollout", "25"}, [](ReleaseRecord& r) { r.rolloutPercent = "25"; }},
        {"signed", {"--key", BuildTestKeyFile(), "--expires", expires}, signedWith("")},
        {"signed and staged", {"--key", BuildTestKeyFile(), "--expires", expires, "--rollout", "0"}, signedWith("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = scratch / "www";
        // Starts each row with no published files, so an answer left by the row before cannot be
        // compared by mistake.
        fs::remove_all(root);
        std::vector<std::string> argv{top + "/tools/publish-release", "--root", root.string(), "--base-url", base,
                                      "--sku", "demo", "--version", "2.0.0", "--installer", installer.string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ProcessResult published = RunProcess(argv, {}, std::chrono::seconds(120));
        ASSERT_EQ(0, published.exitCode) << published.errors;

        // The values taken from the file are set before the row's change runs: the signing rows
        // read them, and the announced checksum and size overwrite them.
        ReleaseRecord expected = PublishedRecord(base, "demo", "2.0.0", "setup 2.0.sh");
        expected.size = content.size();
        expected.sha256 = Sha256Hex(content);
        expected.checksum = Md5Hex(content);
        c.expected(expected);
        EXPECT_EQ(ReleaseAnswer(expected), ReadFile(root / "api/resources/soft/demo/windows/latest"));
    }
}

} // namespace
