#pragma once
// One updater run end to end: a private X server, a real nginx serving the
// release, HOME (the staging folder, logs, data folder) in a temporary folder, and scripts
// standing in for the installer and the product that record how they were started.
#include <boost/filesystem/path.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/Xvfb.h"

namespace TestSupport {

class UpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    // Starts nginx on `web`; `extraConfig` goes into its server block.
    void StartServer(const std::string& extraConfig = "");
    // nginx sends the installers at `rate` (nginx's limit_rate syntax: "1k", "200k").
    void StartThrottledServer(const std::string& rate);

    // An installer script: records its arguments as one line of "[arg]" groups in
    // installer.calls, sleeps for the n-th of the seconds given to
    // SetInstallerSleeps (if any), and exits with the n-th of `exitCodes` on its
    // n-th run (0 once they run out). `padding` comment bytes after its end make
    // it bigger.
    boost::filesystem::path MakeInstaller(const std::vector<int>& exitCodes = {}, size_t padding = 0,
                                          const std::string& fileName = "setup-2.0.0.sh");
    void SetInstallerSleeps(const std::vector<double>& seconds);
    // Publishes release 2.0.0 of "demo" with tools/publish-release; `extra` are
    // further options of the tool (--min-os, --checksum...).
    void Publish(const boost::filesystem::path& installer, const std::vector<std::string>& extra = {});
    // The product: records its arguments in product.calls. Lies in a folder whose
    // name holds a space.
    std::string Product() const;

    std::map<std::string, std::string> Environment() const;
    std::vector<std::string> UpdaterCommand(const std::vector<std::string>& relaunch, bool separator = true) const;

    // Lines of installer.calls / product.calls; empty when the script never ran.
    std::vector<std::string> InstallerCalls() const;
    std::vector<std::string> ProductCalls() const;
    // Bounded wait for the product started by a relaunch (it runs on its own).
    std::vector<std::string> WaitForProductCalls() const;
    // The folder the updater stages the product's installer in, and the files left there.
    boost::filesystem::path StagingFolder() const;
    std::vector<std::string> Staged() const;
    // The update manager's log file of the run.
    std::string ManagerLog() const;

    XvfbServer server;
    TempDir home{"updater-home"};
    TempDir web{"updater-web"};
    TempDir scripts{"updater-scripts"};
    std::unique_ptr<NginxServer> nginx;
};

// Publishes release 2.0.0 of "demo" into `root` with tools/publish-release, for
// the server at `baseUrl`; `extra` are further options of the tool.
void PublishDemoRelease(const boost::filesystem::path& root, const std::string& baseUrl,
                        const boost::filesystem::path& installer, const std::vector<std::string>& extra = {});

// Whether `parts` occur in `text` one after the other, in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts);

} // namespace TestSupport
