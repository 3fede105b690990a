// Several update managers in one process: each installs its own products
// through the one install thread, takes back only its own results, and going
// away does not take the other's installs with it.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <thread>

#include "ProductStatus.h"
#include "support/TempDir.h"

namespace ManagerTests {
namespace {

using namespace Telvora::UpdateManager;
namespace fs = boost::filesystem;

class TwoManagersTest : public ManagerTest
{
protected:

    std::string Processed(const std::string& sku) const
    {
        return "Installation of Product " + sku + " (\"" + (Staging(sku) / ("Setup-" + sku + ".sh")).string() +
               "\") complete with status install complete";
    }
};

TEST_F(TwoManagersTest, EachManagerInstallsItsOwnProductAtTheSameTime)
{
    const fs::path alphaRecord = home / "alpha-args.txt";
    const fs::path betaRecord = home / "beta-args.txt";
    std::unique_ptr<UpdateManager> first;
    std::unique_ptr<UpdateManager> second;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup-alpha.sh", InstallerScript(alphaRecord, 0, 0.5)},
                                         first));
    ASSERT_TRUE(MakeManagerWithInstaller({"beta", "3.0.0.0", "Setup-beta.sh", InstallerScript(betaRecord, 0, 0.5)},
                                         second));

    // Each manager on a thread of its own, as two embedding programs' threads would.
    auto run = [&](UpdateManager& manager, const std::string& sku) {
        EXPECT_TRUE(manager.LaunchInstall(sku, true));
        EXPECT_TRUE(PumpUntil(manager, [&] { return log.Count(Processed(sku)) == 1; }, true)) << log.Text();
    };
    std::thread alpha([&] { run(*first, "alpha"); });
    std::thread beta([&] { run(*second, "beta"); });
    alpha.join();
    beta.join();

    EXPECT_EQ(TestSupport::ReadFile(alphaRecord), "[/SILENT]\n");
    EXPECT_EQ(TestSupport::ReadFile(betaRecord), "[/SILENT]\n");
    // Neither manager was handed the other's result.
    EXPECT_EQ(log.Count("to process completed installer"), 0u) << log.Text();
    EXPECT_EQ(first->GetProducts().count("beta"), 0u);
    EXPECT_EQ(second->GetProducts().count("alpha"), 0u);
}

TEST_F(TwoManagersTest, AManagerThatGoesLeavesTheOthersInstallRunning)
{
    const fs::path alphaRecord = home / "alpha-args.txt";
    const fs::path betaRecord = home / "beta-args.txt";
    std::unique_ptr<UpdateManager> first;
    std::unique_ptr<UpdateManager> second;
    ASSERT_TRUE(MakeManagerWithInstaller({"alpha", "2.0.0.0", "Setup-alpha.sh", InstallerScript(alphaRecord, 0)},
                                         first));
    // Long enough to be queued behind alpha's and still run when alpha's manager goes.
    ASSERT_TRUE(MakeManagerWithInstaller({"beta", "3.0.0.0", "Setup-beta.sh", InstallerScript(betaRecord, 0, 2)},
                                         second));
    ASSERT_TRUE(first->LaunchInstall("alpha", true));
    ASSERT_TRUE(second->LaunchInstall("beta", true));
    first->Update();
    second->Update();
    ASSERT_TRUE(PumpUntil(*first, [&] { return log.Count(Processed("alpha")) == 1; }, true)) << log.Text();

    // Alpha's manager goes while beta's installer waits or runs.
    first.reset();
    EXPECT_TRUE(PumpUntil(*second, [&] { return log.Count(Processed("beta")) == 1; }, true)) << log.Text();
    EXPECT_EQ(TestSupport::ReadFile(betaRecord), "[/SILENT]\n");
    EXPECT_EQ(log.Count("Exit installer thread"), 0u) << "the thread stays while a manager is left";

    second.reset();
    EXPECT_EQ(log.Count("Exit installer thread"), 1u) << log.Text();
}

} // namespace
} // namespace ManagerTests
