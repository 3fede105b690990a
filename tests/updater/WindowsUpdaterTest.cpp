// The Windows build's updater.exe end to end under Wine: a private X server, a
// real nginx on 127.0.0.1, and for the installer and the product copies of
// record_args_probe.exe that record how they were started. The window is found
// and clicked through X11 as in the Linux runs. Runs only when
// TELVORA_WINDOWS_APP_BUILD names the Windows build folder; the cases share one
// Wine prefix, and each empties the folders it looks at first.
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/BackgroundProcess.h"
#include "support/ForwardProxy.h"
#include "support/NginxServer.h"
#include "support/Process.h"
#include "support/TestCertificates.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/Xvfb.h"
#include "EndToEndTable.h"
#include "UpdateFixture.h"
#include "WinePrefix.h"
#include "X11Tools.h"

using namespace TestSupport;
namespace fs = boost::filesystem;

namespace {

const std::string wine = "/usr/bin/wine";
// Wine starts each program in a second or two, more on a busy machine.
const std::chrono::seconds runLimit(90);
// How long a product started by a relaunch may take to show up; also how long a
// run that must start nothing is watched for a late start.
const std::chrono::seconds productLimit(15);
const std::chrono::seconds quietTime(2);

// The panel's buttons in the 300 by 100 content, as on Linux.
const int launchInstallerX = 20 + 55, quitX = 170 + 55, buttonY = 51 + 12;

const std::string installerName = "demo-setup-2.0.0";

void EmptyFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// What the suite's cases share: the X server and the prefix (stopped in this
// order's reverse, Wine's programs before their display).
struct WineSession
{
    XvfbServer server;
    WinePrefix prefix{server.Display()};
};

class WindowsUpdater : public ::testing::Test, public EndToEndDriver
{
protected:
    static void SetUpTestSuite()
    {
        if (WindowsBuildFolder().empty())
            return;
        try {
            session = std::make_unique<WineSession>();
        } catch (const std::exception& e) {
            sessionError = e.what();
        }
    }

    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        if (WindowsBuildFolder().empty())
            GTEST_SKIP() << "TELVORA_WINDOWS_APP_BUILD names no Windows build folder";
        ASSERT_TRUE(session) << "no Wine prefix: " << sessionError;
        updaterExe = fs::path(WindowsBuildFolder()) / "updater" / "updater.exe";
        probeExe = fs::path(WindowsBuildFolder()) / "tests" / "probes" / "record_args_probe.exe";
        ASSERT_TRUE(fs::exists(updaterExe)) << updaterExe;
        ASSERT_TRUE(fs::exists(probeExe)) << probeExe;

        ResetFolders();
        fs::create_directories(ProductHostPath().parent_path());
        fs::copy_file(probeExe, ProductHostPath(), fs::copy_options::overwrite_existing);
    }

    // What an earlier run left would otherwise be taken for this one's; the
    // installed version recorded by a completed install would leave nothing to
    // update.
    void ResetFolders() const
    {
        for (const fs::path& folder : {OwnFolder(), Prefix().Profile() / "updatemanager", DataFolder(), Records()})
            EmptyFolder(folder);
    }

    static WinePrefix& Prefix() { return session->prefix; }
    static const std::string& Display() { return session->server.Display(); }

    // The profile's Downloads folder: as in a fresh prefix, Wine's link to the
    // home folder.
    fs::path Downloads() const { return Prefix().Profile() / "Downloads"; }
    // The updater's own per-user folder (its state), and the product's staging
    // folder in it: %LOCALAPPDATA%\Telvora and ...\Updater\demo.
    fs::path OwnFolder() const { return Prefix().Profile() / "AppData" / "Local" / "Telvora"; }
    fs::path Staging() const { return OwnFolder() / "Updater" / "demo"; }
    fs::path LogFolder() const { return Prefix().Profile() / "updatemanager" / "logs"; }
    // The maker's data folder: C:\ProgramData\Telvora.
    fs::path DataFolder() const { return Prefix().DriveC() / "ProgramData" / "Telvora"; }
    // Where the installer and the product record their runs (RECORD_ARGS_DIR).
    fs::path Records() const { return Prefix().DriveC() / "telvora-records"; }
    // The product lies in a folder whose name holds a blank, as on Windows.
    fs::path ProductHostPath() const { return Prefix().DriveC() / "Program Files" / "My Product" / "product.exe"; }
    std::string Product() const { return Prefix().WindowsPath(ProductHostPath()); }

    void StartServer(const std::string& extraConfig = "", const NginxTls& tls = {})
    {
        nginx = std::make_unique<NginxServer>(web.Path(), extraConfig, tls);
    }

    // The installer: the recording program, exiting with the n-th of `exitCodes`
    // on its n-th run (0 once they run out); `padding` bytes after its image make
    // it bigger (Windows ignores them).
    fs::path MakeInstaller(const std::vector<int>& exitCodes = {}, size_t padding = 0)
    {
        std::string codes;
        for (int code : exitCodes)
            codes += std::to_string(code) + "\n";
        WriteFile(Records() / (installerName + ".codes"), codes);
        const fs::path installer = scripts / (installerName + ".exe");
        WriteFile(installer, ReadFile(probeExe) + std::string(padding, '\0'));
        return installer;
    }

    void Publish(const fs::path& installer, const std::vector<std::string>& extra = {})
    {
        PublishDemoRelease(web.Path(), nginx->BaseUrl(), installer, extra);
    }

    std::map<std::string, std::string> Environment(const std::string& host = "") const
    {
        auto environment = Prefix().Environment();
        environment["TELVORA_RESOURCES_HOST"] = !host.empty() ? host : nginx ? nginx->BaseUrl() : "http://127.0.0.1:9";
        environment["RECORD_ARGS_DIR"] = Prefix().WindowsPath(Records());
        return environment;
    }

    std::vector<std::string> UpdaterCommand(const std::vector<std::string>& parameters) const
    {
        std::vector<std::string> argv{wine, updaterExe.string()};
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        return argv;
    }

    std::vector<std::string> RelaunchCommand(const std::vector<std::string>& relaunch) const
    {
        std::vector<std::string> parameters{"--product-sku", "demo", "--"};
        parameters.insert(parameters.end(), relaunch.begin(), relaunch.end());
        return UpdaterCommand(parameters);
    }

    std::vector<std::string> InstallerCalls() const { return ReadLines(Records() / (installerName + ".calls")); }
    std::vector<std::string> ProductCalls() const { return ReadLines(Records() / "product.calls"); }
    std::vector<std::string> WaitForProductCalls() const
    {
        WaitUntil([&] { return !ProductCalls().empty(); }, productLimit, std::chrono::milliseconds(100));
        return ProductCalls();
    }
    // A relaunch starts the product before the updater ends: one that has not
    // shown up a while later was never started.
    bool ProductStaysUnstarted() const
    {
        return !WaitUntil([&] { return !ProductCalls().empty(); }, quietTime, std::chrono::milliseconds(100));
    }

    std::vector<std::string> DownloadedFiles() const
    {
        std::vector<std::string> names;
        if (!fs::is_directory(Staging()))
            return names;
        for (const auto& entry : fs::directory_iterator(Staging()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string ManagerLog() const
    {
        std::string text;
        if (fs::is_directory(LogFolder()))
            for (const auto& entry : fs::directory_iterator(LogFolder()))
                text += ReadFile(entry.path());
        return text;
    }

    // Wine draws the title bar and the frame itself (there is no window manager):
    // the content lies at the bottom of the X window, centred between equal
    // side borders, with a bottom border as wide as they are.
    std::pair<int, int> ContentOrigin(const std::string& id) const
    {
        const Geometry g = WindowGeometry(Display(), id);
        const int border = (g.width - 300) / 2;
        return {g.x + border, g.y + g.height - 100 - border};
    }

    bool Click(const std::string& id, int x, int y) const
    {
        const Geometry g = WindowGeometry(Display(), id);
        const auto [left, top] = ContentOrigin(id);
        return ClickAt(Display(), id, left - g.x + x, top - g.y + y);
    }

    // Waits until the install thread has reported the failed install, then
    // gives the window a few of its ticks to show its buttons; false if the
    // failure never came. (The screen is not read: under Wine the window's
    // content is not repainted after its first paint yet.)
    bool WaitForFailedInstall(BackgroundProcess& process) const
    {
        const bool failed = WaitUntil(
            [&] { return ManagerLog().find("complete with status error") != std::string::npos || !process.Running(); },
            runLimit, std::chrono::milliseconds(200));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return failed && process.Running();
    }

    static void Finish(BackgroundProcess& process)
    {
        ASSERT_TRUE(process.Wait(runLimit)) << "the updater did not end";
    }

    // The end-to-end table's driver (EndToEndTable.h).
    bool RunsOn(Platforms platforms) const override { return platforms == Platforms::Both; }
    void FreshRun() override
    {
        ResetFolders();
        StartServer();
    }
    fs::path TableInstaller(const std::vector<int>& exitCodes) override { return MakeInstaller(exitCodes); }
    void TablePublish(const fs::path& installer, const std::vector<std::string>& options) override
    {
        Publish(installer, options);
    }
    fs::path TableWebRoot() const override { return web.Path(); }
    const NginxServer& TableServer() const override { return *nginx; }
    std::unique_ptr<BackgroundProcess> StartTableUpdater(const std::vector<std::string>& arguments,
                                                         const std::string& host) override
    {
        std::vector<std::string> relaunch{Product()};
        relaunch.insert(relaunch.end(), arguments.begin(), arguments.end());
        return std::make_unique<BackgroundProcess>(RelaunchCommand(relaunch), Environment(host));
    }
    std::string TableDisplay() const override { return Display(); }
    std::chrono::seconds TableRunLimit() const override { return runLimit; }
    bool AwaitFailedInstall(const std::string&, BackgroundProcess& process) override
    {
        return WaitForFailedInstall(process);
    }
    bool ClickTableButton(const std::string& id, Button button) override
    {
        return Click(id, button == Button::Quit ? quitX : launchInstallerX, buttonY);
    }
    std::vector<std::string> TableInstallerCalls() const override { return InstallerCalls(); }
    std::vector<std::string> WaitForTableProductCalls() const override { return WaitForProductCalls(); }
    bool TableProductStaysUnstarted() const override { return ProductStaysUnstarted(); }
    std::vector<std::string> TableStaged() const override { return DownloadedFiles(); }
    std::string TableManagerLog() const override { return ManagerLog(); }
    // The Windows folders: the staging folder in the local application data
    // (the profile's Downloads, a link to the home folder, is never used), the
    // log in the profile's updatemanager\logs, the log's settings in the
    // maker's data folder (an unsigned release leaves no installed version
    // there); nothing in the home folder the POSIX build would use.
    void CheckPlatformFolders(BackgroundProcess& process) const override
    {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Downloads())));
        EXPECT_TRUE(fs::is_directory(Staging()));
        EXPECT_NE(process.Output().find("C:\\ProgramData\\Telvora\\log.conf"), std::string::npos)
            << process.Output();
        const fs::path home = Prefix().Environment().at("HOME");
        EXPECT_FALSE(fs::exists(home / "updatemanager"));
        EXPECT_FALSE(fs::exists(home / "Downloads"));
    }

    static std::unique_ptr<WineSession> session;
    static std::string sessionError;

    fs::path updaterExe;
    fs::path probeExe;
    TempDir web{"windows-updater-web"};
    TempDir scripts{"windows-updater-installers"};
    TempDir work{"windows-updater"};
    std::unique_ptr<NginxServer> nginx;
};

std::unique_ptr<WineSession> WindowsUpdater::session;
std::string WindowsUpdater::sessionError;

} // namespace

// The end-to-end table that the Linux build runs too (EndToEndTable.cpp):
// install and relaunch with the caller's arguments, refused releases, failed
// downloads, a failed install's two buttons.
TEST_F(WindowsUpdater, EndToEndTable)
{
    RunEndToEndTable(*this);
}

TEST_F(WindowsUpdater, UsageErrorsOpenNoWindow)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--product-sku"},
        {"--product-sku", ""},
        {"--", "--product-sku", "demo"},
    };
    for (const auto& parameters : cases) {
        const auto result = RunProcess(UpdaterCommand(parameters), Environment(), runLimit);
        EXPECT_EQ(result.exitCode, 1) << parameters.size();
        EXPECT_TRUE(InOrder(result.output, {"Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]",
                                            "Example: updater --product-sku myproduct -- "
                                            "\"/Application/Telvora/My Product.app\" myarg1 myarg2"}))
            << parameters.size();
    }
    EXPECT_TRUE(FindWindows(Display(), "^Auto Update$", false).empty());
}

// The prefix set to report Windows 10 while it lives, then back to Wine's
// default (Windows 7), which the other cases see.
class Windows10Prefix
{
public:
    explicit Windows10Prefix(const WinePrefix& prefix) : prefix(prefix) { prefix.SetWindowsVersion("win10"); }
    ~Windows10Prefix()
    {
        try {
            prefix.SetWindowsVersion("");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    Windows10Prefix(const Windows10Prefix&) = delete;
    Windows10Prefix& operator=(const Windows10Prefix&) = delete;

private:
    const WinePrefix& prefix;
};

// On Windows 10 the updater's manifest lets it see 10.0 (without one the
// system says 6.2, as Windows 8): a release for Windows 10 and later installs,
// one for Windows 8.1 and earlier is refused as above.
TEST_F(WindowsUpdater, JudgesReleasesByTheWindowsVersionItRunsOn)
{
    const Windows10Prefix windows10(Prefix());
    StartServer();
    const struct
    {
        const char* what;
        std::vector<std::string> publishOptions;
        int exitCode;
        std::vector<std::string> installerCalls;
        std::vector<std::string> productCalls;
    } cases[] = {
        {"release for Windows 10 and later", {"--min-os", "10.0"}, 0, {"[/SILENT]"}, {"[a]"}},
        {"release for Windows 8.1 and earlier", {"--max-os", "6.3"}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        ResetFolders();
        Publish(MakeInstaller({0}), c.publishOptions);
        BackgroundProcess process(RelaunchCommand({Product(), "a"}), Environment());
        Finish(process);
        EXPECT_EQ(process.ExitCode(), c.exitCode) << c.what << ": " << process.Errors();
        EXPECT_EQ(InstallerCalls(), c.installerCalls) << c.what;
        if (c.productCalls.empty())
            EXPECT_TRUE(ProductStaysUnstarted()) << c.what;
        else
            EXPECT_EQ(WaitForProductCalls(), c.productCalls) << c.what;
        EXPECT_NE(ManagerLog().find("Operating system version 10.0"), std::string::npos) << c.what << ": "
                                                                                          << ManagerLog();
    }
}

// Wine turns the window manager's close message into a close of the window.
TEST_F(WindowsUpdater, TheCloseButtonEndsADownloadWithoutRelaunch)
{
    // 1 MB at 1 KB/s: the download is still going on when the window is closed.
    StartServer("location /downloads/ { limit_rate 1k; }");
    Publish(MakeInstaller({0}, 1 << 20));
    BackgroundProcess process(RelaunchCommand({Product(), "x"}), Environment());
    const std::string id = WaitForWindow(Display(), process);
    ASSERT_FALSE(id.empty()) << process.Errors();
    ASSERT_TRUE(WaitUntil([&] { return !DownloadedFiles().empty(); }, runLimit, std::chrono::milliseconds(100)))
        << "the download did not start";

    const std::string closeProbe = std::string(TEST_PROBE_DIR) + "/close_window_probe";
    const auto close = RunProcess({closeProbe, id}, {{"DISPLAY", Display()}}, std::chrono::seconds(10));
    ASSERT_EQ(close.exitCode, 0) << close.errors;
    ASSERT_TRUE(process.Wait(runLimit)) << "still running after the close message";
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_TRUE(InstallerCalls().empty());
    EXPECT_TRUE(ProductStaysUnstarted());
    // The partial download stays in the staging folder for a later resume,
    // never confirmed.
    const auto files = DownloadedFiles();
    EXPECT_FALSE(files.empty());
    for (const std::string& name : files)
        EXPECT_EQ(name.find(".confirm"), std::string::npos) << name;
    const std::string log = ManagerLog();
    EXPECT_TRUE(InOrder(log, {"Launch download for demo (demo)", "Terminate UpdateManager"}));
    EXPECT_EQ(log.find("to installer available"), std::string::npos);
}

// A CA in the machine's ROOT store while it lives, put there and taken out by a
// program in the prefix as an administrator's tools do.
class TrustedByWindows
{
public:
    TrustedByWindows(const WinePrefix& prefix, const fs::path& derInDriveC) : prefix(prefix), der(derInDriveC)
    {
        Run("add");
    }
    ~TrustedByWindows()
    {
        try {
            Run("remove");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    TrustedByWindows(const TrustedByWindows&) = delete;
    TrustedByWindows& operator=(const TrustedByWindows&) = delete;

private:
    void Run(const std::string& action) const
    {
        const fs::path probe = fs::path(WindowsBuildFolder()) / "tests" / "probes" / "cert_store_probe.exe";
        const auto result = RunProcess({wine, probe.string(), action, prefix.WindowsPath(der)},
                                       prefix.Environment(), runLimit);
        if (result.exitCode != 0)
            throw std::runtime_error("cert_store_probe " + action + ": " + result.errors);
    }

    const WinePrefix& prefix;
    fs::path der;
};

// An OpenSSL configuration that would stop every TLS 1.2 connection, planted
// where the program's OpenSSL would find one and named by OPENSSL_CONF.
const char plantedOpenSslConfig[] = "openssl_conf = planted\n"
                                    "[planted]\nssl_conf = planted_ssl\n"
                                    "[planted_ssl]\nsystem_default = planted_tls\n"
                                    "[planted_tls]\nMaxProtocol = TLSv1\n";

// Over HTTPS the server is trusted when Windows trusts its CA: without it in the
// system's store nothing is fetched; with it the window and the command line
// install. A planted OpenSSL configuration is never read.
TEST_F(WindowsUpdater, TrustsTheServersThatWindowsTrusts)
{
    const TempDir certificates{"windows-updater-certificates"};
    const TestCertificates tls = MakeTestCertificates(certificates.Path(), "IP:127.0.0.1,DNS:localhost");
    // Left in the throw-away prefix: the store's entry is taken out by it at the end.
    const fs::path caDer = Prefix().DriveC() / "telvora-test-ca.der";
    const auto converted = RunProcess({"/usr/bin/openssl", "x509", "-in", tls.caCertificate.string(), "-outform", "DER",
                                       "-out", caDer.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.errors;
    StartServer("", {tls.serverCertificate, tls.serverKey});
    ASSERT_EQ(nginx->BaseUrl().rfind("https://", 0), 0u);

    const fs::path cli = fs::path(WindowsBuildFolder()) / "cli" / "updatemanager-cli.exe";
    const auto runCli = [&](const std::string& command, const std::map<std::string, std::string>& environment) {
        return RunProcess({wine, cli.string(), command, "demo"}, environment, runLimit);
    };

    {
        ResetFolders();
        Publish(MakeInstaller({0}));
        BackgroundProcess process(RelaunchCommand({Product(), "a"}), Environment());
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 1) << "the window, without the CA: " << process.Errors();
        EXPECT_EQ(runCli("download", Environment()).exitCode, 1) << "the command line, without the CA";
        EXPECT_FALSE(nginx->AccessLogHas("GET /api/", std::chrono::milliseconds(100))) << nginx->AccessLog();
        EXPECT_TRUE(DownloadedFiles().empty());
        EXPECT_TRUE(InstallerCalls().empty());
        EXPECT_TRUE(ProductStaysUnstarted());
    }

    const fs::path sslFolder = Prefix().DriveC() / "Program Files" / "Common Files" / "Telvora" / "SSL";
    const fs::path namedConfig = Prefix().DriveC() / "telvora-planted" / "openssl.cnf";
    WriteFile(sslFolder / "openssl.cnf", plantedOpenSslConfig);
    WriteFile(namedConfig, plantedOpenSslConfig);
    auto environment = Environment();
    environment["OPENSSL_CONF"] = Prefix().WindowsPath(namedConfig);
    const TrustedByWindows trusted(Prefix(), caDer);

    {
        ResetFolders();
        Publish(MakeInstaller({0}));
        BackgroundProcess process(RelaunchCommand({Product(), "a"}), environment);
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << "the window, with the CA: " << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"});
        EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[a]"});
    }
    {
        ResetFolders();
        Publish(MakeInstaller({0}));
        const auto download = runCli("download", environment);
        EXPECT_EQ(download.exitCode, 0) << "the command line, with the CA: " << download.output << download.errors;
        const auto install = runCli("install", environment);
        EXPECT_EQ(install.exitCode, 0) << install.output << install.errors;
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"});
    }
    fs::remove_all(sslFolder.parent_path());
    fs::remove_all(namedConfig.parent_path());
}

namespace {

// Flags of the Internet Settings' connection settings.
const uint32_t proxyDirect = 1, proxyManual = 2, proxyScript = 4;

void AppendNumber(std::string& hex, uint32_t number)
{
    char byte[4];
    for (int shift = 0; shift < 32; shift += 8) {
        std::snprintf(byte, sizeof byte, "%02x,", (number >> shift) & 0xffu);
        hex += byte;
    }
}

void AppendText(std::string& hex, const std::string& text)
{
    AppendNumber(hex, static_cast<uint32_t>(text.size()));
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x,", c);
        hex += byte;
    }
}

// The user's proxy settings in the prefix while the object lives, as the
// Internet Settings keep them: the binary DefaultConnectionSettings that
// WinHTTP reads (all that Wine reads), and the values Windows keeps in step
// beside it. Afterwards the prefix has its direct connection again.
class PrefixProxySettings
{
public:
    PrefixProxySettings(const WinePrefix& prefix, uint32_t flags, const std::string& proxy,
                        const std::string& bypass, const std::string& script)
        : prefix(prefix)
    {
        // Version, change counter, flags, the three texts with their lengths, padding.
        std::string hex;
        AppendNumber(hex, 0x46);
        AppendNumber(hex, 1);
        AppendNumber(hex, flags);
        AppendText(hex, proxy);
        AppendText(hex, bypass);
        AppendText(hex, script);
        for (int i = 0; i < 8; ++i)
            AppendNumber(hex, 0);
        hex.pop_back();
        std::string values = "\"ProxyEnable\"=dword:0000000" + std::string((flags & proxyManual) ? "1" : "0") +
                             "\n\"ProxyServer\"=\"" + proxy + "\"\n\"ProxyOverride\"=\"" + bypass + "\"\n";
        if (flags & proxyScript)
            values += "\"AutoConfigURL\"=\"" + script + "\"\n";
        Import("[" + settingsKey + "]\n" + values + "[" + settingsKey +
               "\\Connections]\n\"DefaultConnectionSettings\"=hex:" + hex + "\n");
    }

    ~PrefixProxySettings()
    {
        try {
            Import("[" + settingsKey + "]\n\"ProxyEnable\"=-\n\"ProxyServer\"=-\n\"ProxyOverride\"=-\n"
                   "\"AutoConfigURL\"=-\n");
            prefix.UseDirectConnection();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    PrefixProxySettings(const PrefixProxySettings&) = delete;
    PrefixProxySettings& operator=(const PrefixProxySettings&) = delete;

private:
    void Import(const std::string& body) const
    {
        const fs::path file = prefix.DriveC() / "telvora-proxy-settings.reg";
        WriteFile(file, "Windows Registry Editor Version 5.00\n\n" + body);
        const auto result = RunProcess({wine, "reg", "import", prefix.WindowsPath(file)}, prefix.Environment(),
                                       std::chrono::seconds(60));
        fs::remove(file);
        if (result.exitCode != 0)
            throw std::runtime_error("wine reg import failed (" + std::to_string(result.exitCode) + "): " +
                                     result.errors);
    }

    const std::string settingsKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    const WinePrefix& prefix;
};

} // namespace

namespace {

// A virus scanner's part, played by hold_file_probe.exe in the prefix: it opens
// `file` without sharing it as soon as it can, and keeps it `milliseconds`.
class FileHolder
{
public:
    FileHolder(const WinePrefix& prefix, const std::map<std::string, std::string>& environment,
               const fs::path& file, int milliseconds, const fs::path& marker)
        : marker(marker),
          process({wine, (fs::path(WindowsBuildFolder()) / "tests" / "probes" / "hold_file_probe.exe").string(),
                   prefix.WindowsPath(file), std::to_string(milliseconds), prefix.WindowsPath(marker)},
                  environment)
    {
    }
    // Whether it got hold of the file at all (it may come too late to).
    bool Held() const { return fs::exists(marker); }
    // Bounded: it gives up on a file that never appears.
    bool Ended() { return process.Wait(std::chrono::minutes(3)); }

private:
    fs::path marker;
    BackgroundProcess process;
};

} // namespace

// With no proxy variable set, the user's Internet Settings choose the proxy
// for the resources request and the download alike: a manual proxy (for every
// scheme or for http alone), or the one an auto-config script served by nginx
// names. The server's name resolves nowhere, so an update that completes went
// through the proxy, which hands such names on to nginx. Hosts in the bypass
// list, and those the script answers DIRECT for, are reached directly.
TEST_F(WindowsUpdater, FollowsTheUsersProxySettings)
{
    // The test's own environment would otherwise decide (and reaches Wine's programs).
    const ScopedEnv a{"http_proxy", nullptr}, b{"HTTP_PROXY", nullptr}, c{"https_proxy", nullptr},
        d{"HTTPS_PROXY", nullptr}, e{"no_proxy", nullptr}, f{"NO_PROXY", nullptr};
    StartServer();
    const std::string invalidHost = "http://updates.invalid:" + std::to_string(nginx->Port());
    // "%PROXY%" stands for the forward proxy's address, made anew for each case.
    const std::string pac = "function FindProxyForURL(url, host) {\n"
                            "  if (dnsDomainIs(host, \".invalid\")) return \"PROXY %PROXY%; DIRECT\";\n"
                            "  return \"DIRECT\";\n"
                            "}\n";
    const std::string script = nginx->BaseUrl() + "/proxy.pac";
    const struct
    {
        const char* what;
        uint32_t flags;
        std::string proxy;
        std::string bypass;
        bool invalidName; // the server as updates.invalid, else as 127.0.0.1
        const char* logged;
    } cases[] = {
        {"manual proxy", proxyDirect | proxyManual, "%PROXY%", "<local>;*.example.test", true,
         "(system proxy settings)"},
        {"proxy for http only", proxyDirect | proxyManual, "https=127.0.0.1:9;http=%PROXY%", "", true,
         "(system proxy settings)"},
        {"auto-config script", proxyDirect | proxyScript, "", "", true, "(system auto-config script)"},
        {"bypass entry", proxyDirect | proxyManual, "%PROXY%", "*.example.test;127.0.0.1", false,
         "Direct: 127.0.0.1 is in the bypass list of the system proxy settings"},
        {"bypass wildcard", proxyDirect | proxyManual, "%PROXY%", "127.0.0.*", false,
         "Direct: 127.0.0.1 is in the bypass list of the system proxy settings"},
        {"script says DIRECT", proxyDirect | proxyScript, "", "", false,
         "Direct: the system auto-config script answers DIRECT for 127.0.0.1"},
    };
    for (const auto& c : cases) {
        ResetFolders();
        ForwardProxy proxy = ForwardProxy::ForInvalidNames(nginx->Port());
        const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
        auto withProxy = [&](std::string text) {
            for (size_t at = text.find("%PROXY%"); at != std::string::npos; at = text.find("%PROXY%"))
                text.replace(at, 7, proxyAddress);
            return text;
        };
        WriteFile(web / "proxy.pac", withProxy(pac));
        const std::string host = c.invalidName ? invalidHost : nginx->BaseUrl();
        PublishDemoRelease(web.Path(), host, MakeInstaller({0}));
        const PrefixProxySettings settings(Prefix(), c.flags, withProxy(c.proxy), c.bypass, script);

        BackgroundProcess process(RelaunchCommand({Product(), "a"}), Environment(host));
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << c.what << ": " << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << c.what << ": " << ManagerLog();
        const std::string resources = "/api/resources/soft/demo/windows/latest";
        if (c.invalidName) {
            EXPECT_TRUE(proxy.Forwarded("GET " + invalidHost + resources)) << c.what << ": " << proxy.Log();
            EXPECT_TRUE(proxy.Forwarded("GET " + invalidHost + "/downloads/" + installerName))
                << c.what << ": " << proxy.Log();
            EXPECT_NE(ManagerLog().find("Through proxy " + proxyAddress + " " + c.logged), std::string::npos)
                << c.what << ": " << ManagerLog();
        } else {
            EXPECT_TRUE(nginx->AccessLogHas("\"GET " + resources)) << c.what;
            EXPECT_EQ(proxy.Log().find("Request ("), std::string::npos) << c.what << ": " << proxy.Log();
            EXPECT_NE(ManagerLog().find(c.logged), std::string::npos) << c.what << ": " << ManagerLog();
        }
    }
}

// The proxy variables keep their precedence over the system settings: set,
// they decide alone, so no_proxy by itself means a direct connection although
// the settings name a proxy.
TEST_F(WindowsUpdater, ProxyVariablesKeepPrecedenceOverTheSystemSettings)
{
    const ScopedEnv a{"http_proxy", nullptr}, b{"HTTP_PROXY", nullptr}, c{"https_proxy", nullptr},
        d{"HTTPS_PROXY", nullptr}, e{"no_proxy", nullptr}, f{"NO_PROXY", nullptr};
    StartServer();
    const std::string invalidHost = "http://updates.invalid:" + std::to_string(nginx->Port());
    const struct
    {
        const char* what;
        const char* variable;
        bool invalidName; // the server as updates.invalid (through the variable's proxy), else as 127.0.0.1
    } cases[] = {
        {"http_proxy", "http_proxy", true},
        {"no_proxy alone", "no_proxy", false},
    };
    for (const auto& c : cases) {
        ResetFolders();
        ForwardProxy system = ForwardProxy::ForInvalidNames(nginx->Port());
        ForwardProxy variable = ForwardProxy::ForInvalidNames(nginx->Port());
        const std::string host = c.invalidName ? invalidHost : nginx->BaseUrl();
        PublishDemoRelease(web.Path(), host, MakeInstaller({0}));
        const PrefixProxySettings settings(Prefix(), proxyDirect | proxyManual,
                                           "127.0.0.1:" + std::to_string(system.Port()), "", "");
        auto environment = Environment(host);
        environment[c.variable] = std::string(c.variable) == "http_proxy" ? variable.Url() : "example.test";

        BackgroundProcess process(RelaunchCommand({Product(), "a"}), environment);
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << c.what << ": " << process.Errors();
        EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << c.what << ": " << ManagerLog();
        EXPECT_EQ(system.Log().find("Request ("), std::string::npos) << c.what << ": " << system.Log();
        if (c.invalidName)
            EXPECT_TRUE(variable.Forwarded("GET " + invalidHost + "/downloads/" + installerName))
                << c.what << ": " << variable.Log();
        else
            EXPECT_TRUE(nginx->AccessLogHas("\"GET /downloads/" + installerName)) << c.what;
    }
}

namespace {

const std::string kShellFolders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The user's local application data (where the updater keeps its state and
// stages installers) moved to another folder of the profile while the object
// lives, through the shell's folder table as a user's own setting would, then
// put back as it was.
class MovedLocalAppData
{
public:
    MovedLocalAppData(const WinePrefix& prefix, const std::string& windowsPath) : prefix(prefix)
    {
        const auto query = RunProcess({wine, "reg", "query", kShellFolders, "/v", "Local AppData"},
                                      prefix.Environment(), std::chrono::seconds(60));
        const std::string type = "REG_EXPAND_SZ";
        const size_t at = query.output.find(type);
        if (query.exitCode == 0 && at != std::string::npos) {
            const size_t start = query.output.find_first_not_of(" \t", at + type.size());
            const size_t end = query.output.find_first_of("\r\n", start);
            if (start != std::string::npos)
                old = query.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        Set(windowsPath);
    }
    ~MovedLocalAppData()
    {
        try {
            if (!old.empty())
                Set(old);
            else
                RunProcess({wine, "reg", "delete", kShellFolders, "/v", "Local AppData", "/f"}, prefix.Environment(),
                           std::chrono::seconds(60));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    MovedLocalAppData(const MovedLocalAppData&) = delete;
    MovedLocalAppData& operator=(const MovedLocalAppData&) = delete;

private:
    void Set(const std::string& path) const
    {
        const auto result = RunProcess(
            {wine, "reg", "add", kShellFolders, "/v", "Local AppData", "/t", "REG_EXPAND_SZ", "/d", path, "/f"},
            prefix.Environment(), std::chrono::seconds(60));
        if (result.exitCode != 0)
            throw std::runtime_error("wine reg add failed (" + std::to_string(result.exitCode) + "): " + result.errors);
    }

    const WinePrefix& prefix;
    std::string old;
};

// Letters of several scripts: Latin beyond ASCII, CJK, a symbol, Cyrillic,
// Greek, and a character beyond the first plane.
const std::string kArger = "\xc3\x84rger \xe8\xbd\xaf\xe4\xbb\xb6";
const std::string kNaive = "na\xc3\xafve \xe2\x98\x83";
const std::string kCyrillic = "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0";
const std::string kGreek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xf0\x9f\x98\x80";

} // namespace

// Such letters everywhere the updater meets a name: the user's local
// application data (so its state and staging folders), the product's folder
// and the relaunch arguments. The update completes and the product starts with
// its arguments intact. (A folder moved beyond 260 characters is not tried
// here: Wine's shell keeps its own folder then; the platform tests show the
// file calls on such paths.)
TEST_F(WindowsUpdater, UnicodeFoldersProductAndArgumentsSurviveTheWholeRun)
{
    StartServer();
    const fs::path productHost = Prefix().DriveC() / "Produkte" / kArger / "product.exe";
    fs::create_directories(productHost.parent_path());
    fs::copy_file(probeExe, productHost, fs::copy_options::overwrite_existing);
    const std::string product = Prefix().WindowsPath(productHost);
    const std::string folderArgument = "C:\\Produkte\\" + kArger + "\\";

    const fs::path localHost = Prefix().Profile() / (kArger + " " + kCyrillic) / "AppData" / "Local";
    EmptyFolder(localHost);
    const MovedLocalAppData moved(Prefix(), Prefix().WindowsPath(localHost));
    const fs::path stagingHost = localHost / "Telvora" / "Updater" / "demo";
    const std::string stagedInstaller = Prefix().WindowsPath(stagingHost / (installerName + ".exe"));

    Publish(MakeInstaller({0}));
    BackgroundProcess process(RelaunchCommand({product, kNaive, kCyrillic, kGreek, folderArgument}), Environment());
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"});
    EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[" + kNaive + "][" + kCyrillic + "][" + kGreek + "][" +
                                                              folderArgument + "]"});

    // The moved folder was used, not the usual one, and its staging folder
    // emptied after the install; the log names the installer by its UTF-8 path.
    EXPECT_TRUE(fs::is_directory(stagingHost));
    EXPECT_TRUE(fs::is_empty(stagingHost)) << "installer files left behind";
    EXPECT_FALSE(fs::exists(Staging()));
    const std::string log = ManagerLog();
    EXPECT_TRUE(InOrder(log, {"Launch download for demo (demo)", "File transfer complete",
                              "Install " + stagedInstaller, "Installation of demo (", "Terminate UpdateManager"}))
        << log;
}

// Another program holds the new installer and its confirm file for a few
// seconds each as they appear: the updater waits for them and the update
// completes as usual.
TEST_F(WindowsUpdater, WaitsForFilesThatAnotherProgramHoldsForAWhile)
{
    StartServer();
    Publish(MakeInstaller({0}));
    const fs::path installer = Staging() / (installerName + ".exe");
    FileHolder holdsInstaller(Prefix(), Environment(), installer, 3000, Records() / "installer.held");
    FileHolder holdsConfirm(Prefix(), Environment(), installer.string() + ".confirm", 3000,
                            Records() / "confirm.held");
    BackgroundProcess process(RelaunchCommand({Product(), "a"}), Environment());
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_TRUE(holdsInstaller.Ended());
    EXPECT_TRUE(holdsConfirm.Ended());
    EXPECT_TRUE(holdsInstaller.Held()) << "the installer was never held";
    EXPECT_TRUE(holdsConfirm.Held()) << "the confirm file was never held";
    EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << ManagerLog();
    EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[a]"});
    EXPECT_TRUE(DownloadedFiles().empty()) << "installer files left behind";
}

// Held past the limit, the installer is given up on: nothing is installed or
// started, the log names the file and what the system said, and the next run,
// with nobody holding anything, updates as usual.
TEST_F(WindowsUpdater, GivesUpOnAFileHeldPastTheLimitAndTheNextRunSucceeds)
{
    StartServer();
    Publish(MakeInstaller({0}));
    const fs::path installer = Staging() / (installerName + ".exe");
    {
        FileHolder holder(Prefix(), Environment(), installer, 16000, Records() / "installer.held");
        BackgroundProcess process(RelaunchCommand({Product(), "a"}), Environment());
        const std::string id = WaitForWindow(Display(), process);
        ASSERT_FALSE(id.empty()) << process.Errors();
        // Given up on either before the confirm file is written (the download
        // fails and the run ends) or before the installer runs (the install
        // fails and the window offers its buttons): which one depends on when
        // the holder gets the file.
        if (WaitForFailedInstall(process)) {
            ASSERT_TRUE(Click(id, quitX, buttonY));
        }
        Finish(process);
        EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
        EXPECT_TRUE(holder.Held()) << "the installer was never held";
        EXPECT_TRUE(holder.Ended());
        EXPECT_TRUE(InstallerCalls().empty());
        EXPECT_TRUE(ProductStaysUnstarted());
        const std::string log = ManagerLog();
        EXPECT_NE(log.find(installerName + ".exe"), std::string::npos) << log;
        EXPECT_NE(log.find("held by another program"), std::string::npos) << log;
    }
    EmptyFolder(LogFolder());
    BackgroundProcess process(RelaunchCommand({Product(), "b"}), Environment());
    Finish(process);
    EXPECT_EQ(process.ExitCode(), 0) << process.Errors();
    EXPECT_EQ(InstallerCalls(), std::vector<std::string>{"[/SILENT]"}) << ManagerLog();
    EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[b]"});
}

namespace {

// What `updatemanager-cli.exe status --scanner <demo-scanner.json> --json demo`
// reports: installed, latest and status, joined by " / ".
std::string DemoStatus(const std::map<std::string, std::string>& environment, const std::string& scanner)
{
    const fs::path cli = fs::path(WindowsBuildFolder()) / "cli" / "updatemanager-cli.exe";
    const auto result =
        RunProcess({wine, cli.string(), "status", "--scanner", scanner, "--json", "demo"}, environment, runLimit);
    boost::property_tree::ptree document;
    std::istringstream json(result.output);
    try {
        boost::property_tree::read_json(json, document);
        const auto& product = document.get_child("products").front().second;
        return product.get<std::string>("installed") + " / " + product.get<std::string>("latest") + " / " +
               product.get<std::string>("status");
    } catch (const std::exception& e) {
        return std::string("no answer (") + e.what() + "): " + result.output + result.errors;
    }
}

} // namespace

// The whole loop with a real installer: the demo product's NSIS installer
// (windows/demo/demo-product.nsi, made here by makensis) has installed 1.0.0
// into C:\Program Files\Telvora Demo; the updater finds 2.0.0, downloads and
// verifies it, the NSIS installer installs it silently ("/SILENT"), the
// product is started again with the caller's arguments, and the command line
// then finds 2.0.0 from the registry and the program's version resource.
TEST_F(WindowsUpdater, NsisInstallerUpdatesTheInstalledProduct)
{
    const fs::path nsi = fs::path(TEST_SOURCE_DIR) / ".." / "windows" / "demo" / "demo-product.nsi";
    const fs::path scannerHost = Prefix().DriveC() / "telvora-demo-scanner.json";
    fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "windows" / "demo" / "demo-scanner.json", scannerHost,
                  fs::copy_options::overwrite_existing);
    const std::string scanner = Prefix().WindowsPath(scannerHost);
    auto makeInstaller = [&](const std::string& version) {
        const fs::path product = fs::path(WindowsBuildFolder()) / "windows" / "demo" / version / "product.exe";
        const fs::path out = scripts / ("demo-setup-" + version + ".exe");
        const auto made = RunProcess({"/usr/bin/makensis", "-V2", "-WX", "-DVERSION=" + version,
                                      "-DPRODUCT_EXE=" + product.string(), "-DOUTFILE=" + out.string(), nsi.string()},
                                     {}, runLimit);
        EXPECT_EQ(made.exitCode, 0) << made.output << made.errors;
        return out;
    };
    const fs::path installed = Prefix().DriveC() / "Program Files" / "Telvora Demo";
    const std::string productWin = "C:\\Program Files\\Telvora Demo\\product.exe";
    // What the installer wrote, taken away before and after: an earlier run's
    // install would be found instead of this one's.
    const auto uninstall = [&] {
        RunProcess({wine, "reg", "delete", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TelvoraDemo",
                    "/f"},
                   Prefix().Environment(), runLimit);
        fs::remove_all(installed);
    };
    uninstall();

    StartServer();
    const fs::path setup1 = makeInstaller("1.0.0");
    const fs::path setup2 = makeInstaller("2.0.0");
    ASSERT_FALSE(HasFailure());
    const auto first = RunProcess({wine, setup1.string(), "/SILENT"}, Prefix().Environment(), runLimit);
    ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
    ASSERT_TRUE(fs::exists(installed / "product.exe"));
    Publish(setup2);
    EXPECT_EQ(DemoStatus(Environment(), scanner), "1.0.0.0 / 2.0.0 / update needed");

    BackgroundProcess updater(RelaunchCommand({productWin, "arg one", "b"}), Environment());
    Finish(updater);
    EXPECT_EQ(updater.ExitCode(), 0) << updater.Output();
    EXPECT_EQ(WaitForProductCalls(), std::vector<std::string>{"[arg one][b]"}) << ManagerLog();
    EXPECT_TRUE(fs::exists(installed / "uninstall.exe"));
    EXPECT_EQ(DemoStatus(Environment(), scanner), "2.0.0.0 / 2.0.0 / up-to-date");
    uninstall();
}
