#pragma once
// A real update manager against a real nginx, with the user's folders (and so
// the updater's staging and state folders) in a temporary folder, and listeners that record every event.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UpdateEvents.h"
#include "UpdateManager.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/UserFolders.h"

namespace ManagerTests {

struct EventRecorder : Telvora::IEventListener<Telvora::UpdateManager::ProductListChangedEvent>,
                       Telvora::IEventListener<Telvora::UpdateManager::ProductChangedEvent>,
                       Telvora::IEventListener<Telvora::UpdateManager::DownloadProgressEvent>
{
    void OnEvent(const Telvora::UpdateManager::ProductListChangedEvent&) override { ++listChanges; }
    void OnEvent(const Telvora::UpdateManager::ProductChangedEvent& event) override { changed.push_back(event.sku); }
    void OnEvent(const Telvora::UpdateManager::DownloadProgressEvent& event) override { progress.push_back(event); }

    void Listen(Telvora::UpdateManager::UpdateManager& manager);
    void Clear();

    int listChanges = 0;
    std::vector<std::string> changed;
    std::vector<Telvora::UpdateManager::DownloadProgressEvent> progress;
};

struct Release
{
    Release(std::string sku, std::string version, std::string fileName, std::string content)
        : sku(std::move(sku)), version(std::move(version)), fileName(std::move(fileName)), content(std::move(content))
    {
    }

    std::string sku;
    std::string version;
    std::string fileName;
    std::string content;       // the installer
    std::string folder = "downloads";
    std::string minOs;
    std::string maxOs;
    std::string checksum;      // computed when empty
    std::string permalink;     // computed when empty
    // Written into the answer only when not empty (an unsigned release has none).
    std::string sha256;
    std::string expires;
    std::string signature;
    std::string rolloutPercent; // a staged rollout, written as a number when not empty
    uint64_t announcedSize = 0; // the size in the answer; the content's size when 0
};

// How a manager with a downloaded installer differs from the plain one.
struct InstallerOptions
{
    std::vector<std::string> keys;        // trusted release keys; none: releases are taken unsigned
    std::set<std::string> otherProducts;  // also tracked; refreshed after the release's product, before the download
    std::vector<std::string> rootKeys = {}; // root keys that vouch for the keys document's release keys
};

// The folder of the update manager's log files, which every manager of the
// test program writes (its file sink is added once per process).
boost::filesystem::path ManagerLogFolder();

class ManagerTest : public ::testing::Test
{
protected:
    ManagerTest();
    ~ManagerTest() override;

    // Publishes a release on the web server and returns its installer URL.
    std::string Publish(Release release);
    // An installer (a shell script; on Windows the script installer program)
    // that appends its arguments to `record`, sleeps, exits with `exitCode`.
    static std::string InstallerScript(const boost::filesystem::path& record, int exitCode, double sleepSeconds = 0);
    std::unique_ptr<Telvora::UpdateManager::UpdateManager> MakeManager(const std::string& scannerFile = "",
                                                                       const std::vector<std::string>& keys = {},
                                                                       const std::vector<std::string>& rootKeys = {},
                                                                       unsigned rootThreshold = 1);
    // A manager with a downloaded installer, for tests whose subject comes
    // after the download: publishes `release` (again, if it was), makes
    // `manager` tracking its product, downloads the installer afresh and pumps
    // until the download has ended. Succeeds when the installer and its
    // confirm file are in the product's staging folder with the status
    // "installer available"; otherwise says where it stopped, with the log.
    ::testing::AssertionResult MakeManagerWithInstaller(const Release& release,
                                                        std::unique_ptr<Telvora::UpdateManager::UpdateManager>& manager,
                                                        const InstallerOptions& options = {});
    // Calls Update (and ProcessInstallResults when asked) every 20 ms until `done`
    // holds or 30 s have passed; returns whether it held.
    bool PumpUntil(Telvora::UpdateManager::UpdateManager& manager, const std::function<bool()>& done,
                   bool processInstalls = false);
    int CountRecords(const std::string& message) const;
    // The user's Downloads folder, which the updater never touches.
    boost::filesystem::path Downloads() const { return folders.Downloads(); }
    // Where the installer of `sku` is staged.
    boost::filesystem::path Staging(const std::string& sku) const { return folders.Staging(sku); }

    TestSupport::TempDir home{"manager-home"};
    TestSupport::ScopedUserFolders folders{home.Path()};
    TestSupport::TempDir webRoot{"manager-web"};
    std::unique_ptr<TestSupport::NginxServer> server;
    TestSupport::LogCapture log;
    EventRecorder events;
};

} // namespace ManagerTests
