// The store of installed versions: highest version kept, hostile or broken
// files read as "nothing recorded", and the file replaced atomically and never
// written through a link.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "support/FolderRights.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "trust/InstalledVersions.h"

using namespace Telvora::UpdateManager;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

class InstalledVersionsTest : public ::testing::Test
{
protected:
    TempDir folder{"installed-versions"};
    fs::path file = folder / "installed-versions.txt";
};

TEST_F(InstalledVersionsTest, KeepsTheHighestVersionOfEachProduct)
{
    InstalledVersions store(file);
    EXPECT_EQ(store.Read("PHOTO-PRO"), "");
    ASSERT_TRUE(store.Record("PHOTO-PRO", "2.0.0"));
    ASSERT_TRUE(store.Record("MUSIC-PRO", "1.5"));
    ASSERT_TRUE(store.Record("PHOTO-PRO", "2.10.0"));
    ASSERT_TRUE(store.Record("PHOTO-PRO", "2.9.0")); // an older install does not lower the mark

    // A second store object (another process) reads the same file.
    const InstalledVersions other(file);
    EXPECT_EQ(other.Read("PHOTO-PRO"), "2.10.0");
    EXPECT_EQ(other.Read("MUSIC-PRO"), "1.5");
    EXPECT_EQ(other.Read("photo-pro"), "");
}

TEST_F(InstalledVersionsTest, RefusesWhatCannotBeStoredAsOneLine)
{
    InstalledVersions store(file);
    const std::pair<std::string, std::string> cases[] = {
        {"", "1.0"}, {"PHOTO PRO", "1.0"}, {"PHOTO\nEVIL 99.0", "1.0"}, {"PHOTO", "1.0\nEVIL 99.0"},
        {"PHOTO", ""}, {"PHOTO", "1"}, {"PHOTO", "latest"}, {std::string(300, 'S'), "1.0"},
    };
    for (const auto& [sku, version] : cases) {
        SCOPED_TRACE(sku + " " + version);
        EXPECT_FALSE(store.Record(sku, version));
    }
    EXPECT_EQ(store.Read("EVIL"), "");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(InstalledVersionsTest, AHostileOrBrokenStoreCountsAsNothingRecorded)
{
    const std::string header = "telvora-installed-versions-v1\n";
    struct Case
    {
        const char* name;
        std::string contents;
        std::string expected; // what Read("PHOTO") gives
    };
    const Case cases[] = {
        {"empty file", "", ""},
        {"garbage", "\x7f" "ELF\x01\x02\x00\x00 PHOTO 9.0\n", ""},
        {"deeply nested json", std::string(100000, '[') + std::string(100000, ']'), ""},
        {"json of another program", "{\"PHOTO\": \"9.0\"}", ""},
        {"huge", header + "PHOTO 9.0\n" + std::string(InstalledVersions::kMaxFileSize, '#'), ""},
        {"header without line break", "telvora-installed-versions-v1", ""},
        {"damaged lines are skipped", header + "PHOTO\n \nPHOTO 3.0 extra\n\x01 9.0\nPHOTO 2.0\n", "2.0"},
        {"a repeated product keeps its highest", header + "PHOTO 2.0\nPHOTO 3.0\nPHOTO 1.0\n", "3.0"},
        {"no final line break", header + "PHOTO 2.0", "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, c.contents);
        const InstalledVersions store(file);
        EXPECT_EQ(store.Read("PHOTO"), c.expected);
    }
}

TEST_F(InstalledVersionsTest, AProblemIsLoggedOncePerStore)
{
    TestSupport::LogCapture log;
    WriteFile(file, "garbage");
    const InstalledVersions store(file);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.Read("PHOTO"), "");
    EXPECT_EQ(log.Count("Installed versions: unknown format in"), 1u) << log.Text();
}

// A store somebody else could have pre-filled (to have every genuine release
// refused as a rollback) is not obeyed, nor is a lock of theirs.
TEST_F(InstalledVersionsTest, AStoreOthersCouldHaveWrittenIsNotObeyed)
{
    struct Case
    {
        const char* name;
        std::function<std::string(const fs::path& store)> prepare; // "" or why it cannot be done here
        const char* logged;
    };
    const Case cases[] = {
        {"its folder can be written by others",
         [](const fs::path& store) {
             TestSupport::LetEveryoneWrite(store.parent_path());
             return std::string();
         },
         "Installed versions: not in a folder of our own"},
        {"it is another user's", [](const fs::path& store) { return TestSupport::GiveToAnotherUser(store); },
         "Installed versions: it belongs to another user:"},
        {"its lock is another user's",
         [](const fs::path& store) {
             WriteFile(store.string() + ".lock", "");
             return TestSupport::GiveToAnotherUser(store.string() + ".lock");
         },
         "(it belongs to another user)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top("installed-versions-trust");
        const fs::path store = top / "state" / "installed-versions.txt";
        WriteFile(store, "telvora-installed-versions-v1\nPHOTO 9.0\n");
        const std::string unsupported = c.prepare(store);
        if (!unsupported.empty()) {
            // Not "[  SKIPPED ]": ctest would take the whole test for skipped.
            std::cout << "case not run here: " << c.name << ": " << unsupported << "\n";
            continue;
        }
        TestSupport::LogCapture log;
        InstalledVersions versions(store);
        const bool lockCase = std::string(c.name).find("lock") != std::string::npos;
        EXPECT_EQ(versions.Read("PHOTO"), lockCase ? "9.0" : "");
        EXPECT_FALSE(versions.Record("PHOTO", "10.0"));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(ReadFile(store), "telvora-installed-versions-v1\nPHOTO 9.0\n");
    }
}

TEST_F(InstalledVersionsTest, ReplacesALinkInsteadOfWritingThroughIt)
{
    const fs::path outside = folder / "outside.txt";
    WriteFile(outside, "telvora-installed-versions-v1\nPHOTO 9.0\n");
    fs::create_symlink(outside, file);

    InstalledVersions store(file);
    // A link is not read either: its destination is not the store's file.
    EXPECT_EQ(store.Read("PHOTO"), "");
    ASSERT_TRUE(store.Record("PHOTO", "2.0"));

    EXPECT_EQ(ReadFile(outside), "telvora-installed-versions-v1\nPHOTO 9.0\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(ReadFile(file), "telvora-installed-versions-v1\nPHOTO 2.0\n");
}

TEST_F(InstalledVersionsTest, ReadersNeverSeeAHalfWrittenStore)
{
    InstalledVersions writer(file);
    ASSERT_TRUE(writer.Record("PHOTO", "1.0"));

    // The writer raises the version step by step; a reader reading the file
    // at the same time must always find a complete store with some version.
    std::atomic<bool> done{false};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int reads = 0; !done && reads < 1000000 && std::chrono::steady_clock::now() < deadline; ++reads) {
            const InstalledVersions store(file);
            if (store.Read("PHOTO").empty())
                ++incomplete;
        }
    });
    for (int minor = 1; minor <= 300; ++minor)
        EXPECT_TRUE(writer.Record("PHOTO", "1." + std::to_string(minor)));
    done = true;
    reader.join();

    EXPECT_EQ(incomplete.load(), 0);
    EXPECT_EQ(writer.Read("PHOTO"), "1.300");
    // No temporary file is left beside the store (only the lock file).
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "installed-versions.txt" || name == "installed-versions.txt.lock") << name;
    }
}

TEST_F(InstalledVersionsTest, AFailedWriteLeavesNoTemporaryFile)
{
    // A folder in the store's place makes the rename fail (permissions would
    // not stop a test run as root).
    const fs::path blocked = folder / "blocked" / "installed-versions.txt";
    fs::create_directories(blocked);
    InstalledVersions store(blocked);
    EXPECT_FALSE(store.Record("PHOTO", "2.0"));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_TRUE(fs::is_empty(blocked));
    for (const fs::directory_entry& entry : fs::directory_iterator(blocked.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
