// The slow-retrieval guard through the update manager: an installer that
// trickles in is given up as a failed download, and the next run of the
// updater resumes from the bytes that arrived.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>

#include "support/FaultServer.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;

namespace ManagerTests {
namespace {

TEST_F(ManagerTest, TooSlowDownloadFailsAndTheNextRunResumesIt)
{
    // 32 KiB at once, then ten bytes every 50 ms; the trickled bytes are the file's own.
    const size_t head = 32 * 1024;
    std::string content(head, '\0');
    for (size_t i = 0; i < head; ++i)
        content[i] = static_cast<char>((i * 13 + i / 251) & 0xff);
    content += std::string(64 * 1024, 'x');
    TestSupport::FaultServer trickling(
        {TestSupport::RawResponse("200 OK", {"Content-Length: " + std::to_string(content.size())},
                                  content.substr(0, head)),
         std::chrono::seconds(20)},
        {std::string(10, 'x'), std::chrono::milliseconds(50)});
    Release release("slow", "2.0.0", "slow-setup.bin", content);
    release.permalink = trickling.BaseUrl() + "/slow-setup.bin";
    Publish(release);
    const fs::path file = Staging("slow") / "slow-setup.bin";
    {
        auto manager = MakeManager();
        manager->SetSlowDownloadLimit({2048, std::chrono::milliseconds(500)});
        manager->SetProducts({"slow"});
        manager->RefreshProduct("slow");
        ASSERT_TRUE(manager->LaunchDownload("slow", true));
        ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("slow").status == ProductStatus::DownloadFailed; }))
            << log.Text();
    }
    EXPECT_TRUE(log.Contains("is too slow (below 2048 bytes per second for 500 ms): given up with ")) << log.Text();
    ASSERT_TRUE(fs::exists(file));
    const uintmax_t kept = fs::file_size(file);
    EXPECT_GT(kept, head);
    EXPECT_LT(kept, content.size());

    // The next run: the same release, now from a server that sends it at once.
    release.permalink.clear();
    Publish(release);
    auto later = MakeManager();
    later->SetProducts({"slow"});
    later->RefreshProduct("slow");
    ASSERT_EQ(later->GetProduct("slow").status, ProductStatus::DownloadPaused);
    later->LaunchPendingDownloads();
    ASSERT_TRUE(PumpUntil(*later, [&] { return later->GetProduct("slow").status == ProductStatus::InstallerAvailable; }))
        << log.Text();
    EXPECT_TRUE(TestSupport::ReadFile(file) == content);
    EXPECT_TRUE(server->AccessLogHas("\"bytes=" + std::to_string(kept) + "-\"")) << server->AccessLog();
}

} // namespace
} // namespace ManagerTests
