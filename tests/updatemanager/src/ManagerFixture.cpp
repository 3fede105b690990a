#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <sstream>
#include <thread>

#include "UpdateManagerLog.h"
#include "download/FileChecksum.h"
#include "support/ReleaseAnswer.h"
#include "support/ScriptInstaller.h"
#include "support/WaitUntil.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;

namespace ManagerTests {
namespace {

// The update manager's log file sink is added once per process: keep it in a
// folder of its own that lives as long as the test program, and remove the
// sink before that folder goes.
class LogFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TestSupport::TempDir>("manager-log");
        TestSupport::ScopedEnv home("HOME", folder->Str().c_str());
        InitUpdateManagerLog();
        // Where the library put it: under HOME on POSIX, in the account's
        // profile on Windows.
        logFolder = GetLogFolder();
    }
    void TearDown() override
    {
        boost::log::core::get()->remove_all_sinks();
        folder.reset();
    }

    boost::filesystem::path LogFolder() const { return logFolder; }

private:
    std::unique_ptr<TestSupport::TempDir> folder;
    boost::filesystem::path logFolder;
};

const ::testing::Environment* const logEnvironment = ::testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

} // namespace

boost::filesystem::path ManagerLogFolder()
{
    return static_cast<const LogFolderEnvironment*>(logEnvironment)->LogFolder();
}

void EventRecorder::Listen(UpdateManager& manager)
{
    manager.AddListener(static_cast<Telvora::IEventListener<ProductListChangedEvent>*>(this));
    manager.AddListener(static_cast<Telvora::IEventListener<ProductChangedEvent>*>(this));
    manager.AddListener(static_cast<Telvora::IEventListener<DownloadProgressEvent>*>(this));
}

void EventRecorder::Clear()
{
    listChanges = 0;
    changed.clear();
    progress.clear();
}

ManagerTest::ManagerTest()
{
    fs::permissions(webRoot.Path(), fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
    // A throttled folder for downloads that must still be running when the test acts.
    server = std::make_unique<TestSupport::NginxServer>(webRoot.Path(), "location /slow/ { limit_rate 16k; }\n"
                                                                        "location /medium/ { limit_rate 1m; }\n");
}

ManagerTest::~ManagerTest() = default;

std::string ManagerTest::Publish(Release release)
{
    const fs::path file = webRoot / release.folder / release.fileName;
    TestSupport::WriteFile(file, release.content);
    fs::permissions(file, fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
    fs::permissions(file.parent_path(),
                    fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
    const std::string url = release.permalink.empty()
                                ? server->BaseUrl() + "/" + release.folder + "/" + release.fileName
                                : release.permalink;
    const std::string checksum = release.checksum.empty() ? FileMd5(file) : release.checksum;
    TestSupport::ReleaseRecord record;
    record.sku = release.sku;
    record.name = "Product " + release.sku;
    record.version = release.version;
    record.permalink = url;
    record.siteLink = "http://example.invalid/";
    record.minOs = release.minOs;
    record.maxOs = release.maxOs;
    record.size = release.announcedSize != 0 ? release.announcedSize : release.content.size();
    record.checksum = checksum;
    record.sha256 = release.sha256;
    record.expires = release.expires;
    record.signature = release.signature;
    record.rolloutPercent = release.rolloutPercent;
    TestSupport::WriteRelease(webRoot.Path(), release.sku, TestSupport::ReleaseAnswer(record));
    return url;
}

std::string ManagerTest::InstallerScript(const fs::path& record, int exitCode, double sleepSeconds)
{
    std::ostringstream script;
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '[%s]' \"$a\" >> '" << record.string() << "'; done\n"
           << "echo >> '" << record.string() << "'\n";
    if (sleepSeconds > 0)
        script << "sleep " << sleepSeconds << "\n"
               << "echo done >> '" << record.string() << ".done'\n";
    script << "exit " << exitCode << "\n";
    return TestSupport::ScriptInstaller(script.str());
}

std::unique_ptr<UpdateManager> ManagerTest::MakeManager(const std::string& scannerFile,
                                                       const std::vector<std::string>& keys,
                                                       const std::vector<std::string>& rootKeys, unsigned rootThreshold)
{
    if (rootKeys.empty())
        return std::make_unique<UpdateManager>(scannerFile, server->BaseUrl(), keys);
    return std::make_unique<UpdateManager>(scannerFile, server->BaseUrl(), keys, rootKeys, rootThreshold);
}

::testing::AssertionResult ManagerTest::MakeManagerWithInstaller(const Release& release,
                                                                std::unique_ptr<UpdateManager>& manager,
                                                                const InstallerOptions& options)
{
    Publish(release);
    manager = MakeManager("", options.keys, options.rootKeys);
    std::set<std::string> tracked = options.otherProducts;
    tracked.insert(release.sku);
    manager->SetProducts(tracked);
    manager->RefreshProduct(release.sku);
    for (const std::string& sku : options.otherProducts)
        manager->RefreshProduct(sku);
    if (!manager->LaunchDownload(release.sku, true))
        return ::testing::AssertionFailure() << "the download of " << release.sku << " was not launched\n"
                                             << log.Text();
    if (!PumpUntil(*manager, [&] {
            return manager->GetProduct(release.sku).status != ProductStatus::DownloadInProgress;
        }))
        return ::testing::AssertionFailure() << "the download of " << release.sku << " did not end\n" << log.Text();
    const ProductSnapshot product = manager->GetProduct(release.sku);
    if (product.status != ProductStatus::InstallerAvailable)
        return ::testing::AssertionFailure() << "the download of " << release.sku << " ended with the status "
                                             << static_cast<int>(product.status) << "\n"
                                             << log.Text();
    for (const fs::path& file : {product.installerPath, fs::path(product.installerPath.string() + ".confirm")})
        if (file.parent_path() != Staging(release.sku) || !fs::is_regular_file(file))
            return ::testing::AssertionFailure() << file << " is not in the staging folder\n" << log.Text();
    return ::testing::AssertionSuccess();
}

bool ManagerTest::PumpUntil(UpdateManager& manager, const std::function<bool()>& done, bool processInstalls)
{
    return TestSupport::WaitUntil(
        [&] {
            manager.Update();
            if (processInstalls)
                manager.ProcessInstallResults();
            return done();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20));
}

int ManagerTest::CountRecords(const std::string& message) const
{
    int count = 0;
    for (const TestSupport::LogRecord& record : log.Records())
        count += record.message == message ? 1 : 0;
    return count;
}

} // namespace ManagerTests
