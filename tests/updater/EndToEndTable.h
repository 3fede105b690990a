#pragma once
// The updater's end-to-end cases that both builds run: the Linux updater on a
// private X server (UpdaterFlowTest) and the Windows updater.exe under Wine
// (WindowsUpdaterTest) are two drivers of this one table. A row says how the
// release is served, how the installer behaves, what the updater is given and
// what must be seen; a row that only one side can run says so. Cases that need
// one side's means (the screen's pixels, signals, two updaters at once; the
// registry, Windows versions, proxies, held files...) stay tests of their own
// in those files.
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/BackgroundProcess.h"
#include "support/NginxServer.h"

namespace TestSupport {

enum class Platforms
{
    Both,
    LinuxOnly, // what the Windows run leaves to the Linux table: the same code, faster there
};

// How the resources server answers for "demo".
struct ServedRelease
{
    enum Kind
    {
        Published,              // tools/publish-release with `options`
        PublishedWithPermalink, // the same, the installer's URL then changed to the server's address + `path`
        Written,                // `answer()` as the whole answer
        Unreachable,            // no server at the resources host
    };
    Kind kind = Published;
    std::vector<std::string> options;
    bool removeInstaller = false;          // the installer then taken off the server (a 404)
    std::string path;                      // PublishedWithPermalink: already escaped for JSON
    std::function<std::string()> answer;   // Written
};

enum class Button
{
    None,
    LaunchInstaller,
    Quit,
};

enum class Window
{
    Shows,      // "Auto Update" appears
    Never,      // the run ends before it could
    NotWatched,
};

struct EndToEndCase
{
    const char* name;
    Platforms platforms;
    ServedRelease release;
    // The installer's exit code on its n-th run (0 once they run out).
    std::vector<int> installerExitCodes;
    // The relaunch arguments after the product's path.
    std::vector<std::string> arguments;
    // Clicked once the failed install shows its buttons (after the first,
    // silent run of the installer).
    Button click;

    // What must be observed.
    int exitCode;
    Window window;
    bool nothingFetched;                     // no request for the installer reaches nginx
    std::vector<std::string> installerCalls; // one "[arg][arg]" line per run
    std::vector<std::string> productCalls;   // empty: the product is never started
    bool nothingStaged;                      // the staging folder holds nothing at the end
    std::vector<std::string> log;            // records of the manager's log, in this order
    bool platformFolders;                    // the driver's own check of the folders the run used
};

extern const std::vector<EndToEndCase> endToEndCases;

// What a build's fixture does for the table.
class EndToEndDriver
{
public:
    virtual ~EndToEndDriver() = default;

    virtual bool RunsOn(Platforms platforms) const = 0;
    // Empties what an earlier row left (records, staging and state folders,
    // logs) and starts a fresh nginx.
    virtual void FreshRun() = 0;
    virtual boost::filesystem::path TableInstaller(const std::vector<int>& exitCodes) = 0;
    virtual void TablePublish(const boost::filesystem::path& installer, const std::vector<std::string>& options) = 0;
    virtual boost::filesystem::path TableWebRoot() const = 0;
    virtual const NginxServer& TableServer() const = 0;
    // The updater with "--product-sku demo -- <product> arguments...", against
    // `host` (the nginx when empty).
    virtual std::unique_ptr<BackgroundProcess> StartTableUpdater(const std::vector<std::string>& arguments,
                                                                 const std::string& host) = 0;
    virtual std::string TableDisplay() const = 0;
    virtual std::chrono::seconds TableRunLimit() const = 0;
    // Waits until the failed install shows its buttons (and checks what the
    // driver can see of them); false if it never does.
    virtual bool AwaitFailedInstall(const std::string& window, BackgroundProcess& process) = 0;
    virtual bool ClickTableButton(const std::string& window, Button button) = 0;
    virtual std::vector<std::string> TableInstallerCalls() const = 0;
    // Bounded wait for the product started by the relaunch.
    virtual std::vector<std::string> WaitForTableProductCalls() const = 0;
    // The product was not started, however long a late start takes there.
    virtual bool TableProductStaysUnstarted() const = 0;
    virtual std::vector<std::string> TableStaged() const = 0;
    virtual std::string TableManagerLog() const = 0;
    virtual void CheckPlatformFolders(BackgroundProcess& process) const = 0;
};

// Runs one row with every check it names.
void RunEndToEndCase(EndToEndDriver& driver, const EndToEndCase& row);

// Every row `driver` runs, one after the other.
void RunEndToEndTable(EndToEndDriver& driver);

} // namespace TestSupport
