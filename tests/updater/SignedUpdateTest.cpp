// Signed releases end to end: the real updater, linked to the tests' release
// key, on a private X server against nginx. Only a release signed with that key
// is downloaded, installed and followed by the product's relaunch.
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "UpdateFixture.h"
#include "X11Tools.h"
#include "support/ReleaseTestKeys.h"

using namespace TestSupport;
namespace fs = boost::filesystem;

namespace {

// publish-release signs for at most 366 days from now.
const std::string kExpires = ExpiresIn(std::chrono::hours(24 * 30));

class SignedUpdate : public UpdateFixture
{
protected:
    std::vector<std::string> KeyedCommand() const
    {
        return {UPDATER_TESTKEYS_BINARY, "--product-sku", "demo", "--", Product(), "signed run"};
    }

    void PublishSigned(const fs::path& installer)
    {
        Publish(installer, {"--key", BuildTestKeyFile(), "--expires", kExpires});
    }

    // Changes one member of the published answer after it was signed.
    void Tamper(const std::string& from, const std::string& to)
    {
        const fs::path answer = web / "api/resources/soft/demo/windows/latest";
        std::string json = ReadFile(answer);
        const size_t at = json.find(from);
        ASSERT_NE(at, std::string::npos) << json;
        json.replace(at, from.size(), to);
        WriteRelease(web.Path(), "demo", json);
    }
};

} // namespace

TEST_F(SignedUpdate, SignedReleaseInstallsAndStartsTheProductAgain)
{
    StartServer();
    PublishSigned(MakeInstaller({0}));
    BackgroundProcess process(KeyedCommand(), Environment());
    const std::string id = WaitForWindow(server.Display(), process);
    ASSERT_TRUE(process.Wait(std::chrono::seconds(60))) << "the updater did not end";
    EXPECT_FALSE(id.empty()) << "the window \"Auto Update\" never showed";
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"});
    EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[signed run]"});
    EXPECT_TRUE(InOrder(ManagerLog(), {"  * expected sha256:", "File transfer complete",
                                       "switch from download in progress to installer available",
                                       "Installation of demo ("}));
    // The installed version is remembered, against a later rollback.
    EXPECT_NE(ReadFile(home / ".local" / "state" / "telvora" / "installed-versions.txt").find("demo 2.0.0"),
              std::string::npos);
}

// An unsigned or tampered release ends the run with code 1 before any byte of
// its installer is fetched; nothing runs.
TEST_F(SignedUpdate, UnsignedOrTamperedReleaseIsNeverFetched)
{
    StartServer();
    const fs::path installer = MakeInstaller({0});
    const struct
    {
        const char* what;
        std::function<void()> publish;
        const char* record;
    } cases[] = {
        {"unsigned", [&] { Publish(installer); }, "Refusing the release of demo: missing signature"},
        {"version changed after signing",
         [&] {
             PublishSigned(installer);
             Tamper("\"version\": \"2.0.0\"", "\"version\": \"2.0.1\"");
         },
         "Refusing the release of demo: no trusted key"},
        {"another installer's digest",
         [&] {
             PublishSigned(installer);
             Tamper("\"" + Sha256Hex(ReadFile(installer)) + "\"", "\"" + Sha256Hex("another installer") + "\"");
         },
         "Refusing the release of demo: no trusted key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home / "updatemanager");
        c.publish();
        BackgroundProcess process(KeyedCommand(), Environment());
        ASSERT_TRUE(process.Wait(std::chrono::seconds(60))) << "the updater did not end";
        EXPECT_EQ(process.ExitCode(), 1) << process.Errors();
        EXPECT_TRUE(InOrder(ManagerLog(), {c.record})) << ManagerLog();
        EXPECT_TRUE(Staged().empty());
        EXPECT_FALSE(nginx->AccessLogHas("GET /downloads/", std::chrono::milliseconds(100))) << nginx->AccessLog();
        EXPECT_TRUE(InstallerCalls().empty());
    }
    EXPECT_TRUE(ProductCalls().empty());
}
