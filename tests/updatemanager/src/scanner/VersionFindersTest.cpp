/*
 * Checks the finders that turn a file path or a registry value into a program's version, and the
 * set that asks several in turn. FindVersion gives two answers: its return value says whether a
 * version was read, and `found` whether the file or folder is there at all. The tests therefore
 * preset `version` to a marker and `found` to the opposite of what they expect, so an answer that
 * was not written shows up. Real files come from WriteVersioned, while the set is mostly tried
 * with stubs that count their calls.
 */
#include "scanner/FileVersionFinder.h"
#include "scanner/RegKeyVersionFinder.h"
#include "scanner/VersionFinderSet.h"

#include "common/Registry.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <memory>

#include "support/LogCapture.h"
#include "support/PeFixture.h"
#include "support/TempDir.h"
#include "support/TestRegistry.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::info;
using TestSupport::LogCapture;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

// Each argument packs two parts, the higher one in the upper 16 bits: 0x00010002 and 0x00030004
// make version 1.2.3.4. Missing parent folders are created first.
void WriteVersioned(const fs::path& path, uint32_t ms, uint32_t ls)
{
    TestSupport::PeFixtureOptions options;
    options.fileVersionMS = ms;
    options.fileVersionLS = ls;
    fs::create_directories(path.parent_path());
    TestSupport::WriteFile(path, TestSupport::BuildPeFile(options));
}

// The folders the placeholders stand for: on Windows the ones the system also
// gives its programs in the environment, elsewhere the fixed folders and HOME.
struct PlaceholderFolders
{
    std::string pf86, pf64, data, user;
};

PlaceholderFolders ExpectedFolders(const std::string& home)
{
#ifdef _WIN32
    (void)home;
    // A variable that is not set becomes an empty text, since building a std::string from a null
    // pointer is undefined. The test using the folders stops on an empty one.
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // ProgramW6432 is asked for instead of ProgramFiles because the latter names the x86 folder
    // inside a 32-bit process.
    return {env("ProgramFiles(x86)"), env("ProgramW6432"), env("ProgramData"), env("USERPROFILE")};
#else
    return {"/opt", "/opt", "/var/lib", home};
#endif
}

TEST(FileVersionFinder, PlaceholdersOnlyExactAndAtTheStart)
{
    TempDir home;
    // HOME has to point to the temporary folder before a finder is built, as "<user>" is expected
    // to follow it outside Windows.
    ScopedEnv homeEnv("HOME", home.Str().c_str());
    const PlaceholderFolders folders = ExpectedFolders(home.Str());
    // With an empty folder, the expected path would be just the rest of the text, and a
    // placeholder replaced by nothing would pass.
    for (const std::string* folder : {&folders.pf86, &folders.pf64, &folders.data, &folders.user})
        ASSERT_FALSE(folder->empty());
    struct Case { std::string text; std::string expected; };
    // A placeholder counts once, at the very start and in lower case. In "<user><user>/app.exe"
    // only the first is replaced and the second stays as text. Unknown, unclosed and later ones
    // are left as they are, and so are the separators behind them.
    const Case cases[] = {
        {"<pf86>\\Telvora\\app.exe", folders.pf86 + "\\Telvora\\app.exe"},
        {"<pf64>/Telvora/app.exe", folders.pf64 + "/Telvora/app.exe"},
        {"<data>/Telvora/app.exe", folders.data + "/Telvora/app.exe"},
        {"<user>/app.exe", folders.user + "/app.exe"},
        {"<user><user>/app.exe", folders.user + "<user>/app.exe"},
        {"<PF86>\\Telvora\\app.exe", "<PF86>\\Telvora\\app.exe"},
        {"C:\\<pf86>\\app.exe", "C:\\<pf86>\\app.exe"},
        {"<other>/app.exe", "<other>/app.exe"},
        {"<pf86", "<pf86"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileVersionFinder(c.text).Path().string(), c.expected) << c.text;
}

TEST(FileVersionFinder, FoundAndVersionOfEachKindOfEntry)
{
    TempDir dir;
    WriteVersioned(dir / "versioned.exe", 0x00010002, 0x00030004);
    TestSupport::WriteFile(dir / "plain.exe", "no resources here");
    fs::create_directories(dir / "folder");
    // `read` is the expected return value and `found` the expected out parameter. A plain file and
    // a folder are found without being read, and in both cases the version passed in stays
    // untouched.
    struct Case { const char* name; bool read; bool found; const char* version; };
    const Case cases[] = {
        {"versioned.exe", true, true, "1.2.3.4"},
        {"plain.exe", false, true, "before"},
        {"folder", false, true, "before"},
        {"missing.exe", false, false, "before"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FileVersionFinder finder((dir / c.name).string());
        std::string version = "before";
        bool found = !c.found;
        EXPECT_EQ(finder.FindVersion(version, found), c.read) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        // The line is logged only with a version, so one comparison with `read` covers both its
        // presence and its absence.
        EXPECT_EQ(log.Has("local", info, "FileVersion: Found version 1.2.3.4 for item " + (dir / c.name).string()), c.read)
            << log.Text();
    }
}

class RegKeyVersionFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteVersioned(dir / "studio/bin/studio.exe", 0x00020000, 0x00050001);
        const std::string studio = "HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio";
        // Built here because the values contain paths below `dir`. EmptyDir names a folder that is
        // not created, so its value can be read but leads to no file.
        registry = std::make_unique<TestSupport::ScopedRegistry>(
            dir.Path(), std::vector<TestSupport::RegistryValue>{
                            {studio, "InstallDir", (dir / "studio").string()},
                            {studio, "ExpandDir", "/", true},
                            {studio, "EmptyDir", (dir / "nothing").string()},
                            {"HKEY_CURRENT_USER\\Software\\TelvoraTest", "Flat", (dir / "studio/bin").string()}});
    }
    void TearDown() override { registry.reset(); }

    TempDir dir;
    std::unique_ptr<TestSupport::ScopedRegistry> registry;
};

TEST_F(RegKeyVersionFinderTest, RegistryFolderAndFile)
{
    // `key` is the registry key with the value's name as its last part. The folder in that value,
    // `sub` and `file` together form the path to look at.
    struct Case { const wchar_t* key; const wchar_t* file; const wchar_t* sub; bool read; bool found; };
    // InstallDir needs "bin" from `sub` or from the file text, while Flat already points into bin.
    // The root key's name may be in lower case, and a slash may stand before the value's name, but
    // with slashes throughout the key nothing is found. Naming "bin" as the file reaches a folder,
    // which counts as found without a version.
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", L"studio.exe", L"bin", true, true},
        {L"hkey_local_machine\\SOFTWARE\\TelvoraTest\\Studio/InstallDir", L"studio.exe", L"bin", true, true},
        {L"HKEY_CURRENT_USER\\Software\\TelvoraTest\\Flat", L"studio.exe", L"", true, true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", L"bin/studio.exe", L"", true, true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", L"bin", L"", false, true}, // a folder
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\EmptyDir", L"studio.exe", L"bin", false, false},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\ExpandDir", L"studio.exe", L"", false, false},
        {L"HKEY_USERS\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", L"studio.exe", L"bin", false, false},
        {L"HKEY_LOCAL_MACHINE/SOFTWARE/TelvoraTest/Studio/InstallDir", L"studio.exe", L"bin", false, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        RegKeyVersionFinder finder(c.key, c.file, c.sub);
        std::string version = "before";
        bool found = !c.found;
        EXPECT_EQ(finder.FindVersion(version, found), c.read) << c.key << " " << c.file;
        EXPECT_EQ(found, c.found) << c.key << " " << c.file;
        EXPECT_EQ(version, c.read ? "2.0.5.1" : "before");
        EXPECT_EQ(log.Contains("RegKeyVersion: Found version 2.0.5.1 for item "), c.read);
    }
}

TEST_F(RegKeyVersionFinderTest, KeySplitAndRecord)
{
    // The split is at the last separator of either kind, and the ones before it are kept as
    // written. Without a separator there is nothing to split, so the whole text serves as both key
    // path and value name.
    const RegKeyVersionFinder mixed(L"HKEY_LOCAL_MACHINE\\SOFTWARE/TelvoraTest\\Studio/InstallDir", L"f", L"");
    EXPECT_EQ(mixed.KeyPath(), L"HKEY_LOCAL_MACHINE\\SOFTWARE/TelvoraTest\\Studio");
    EXPECT_EQ(mixed.ValueName(), L"InstallDir");
    const RegKeyVersionFinder bare(L"InstallDir", L"f", L"");
    EXPECT_EQ(bare.KeyPath(), L"InstallDir");
    EXPECT_EQ(bare.ValueName(), L"InstallDir");

    LogCapture log;
    RegKeyVersionFinder finder(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", L"studio.exe", L"bin");
    std::string version;
    bool found = false;
    ASSERT_TRUE(finder.FindVersion(version, found));
    // The record names the registry value, not the file found through it, and joins key path and
    // value name with a slash even though the key was given with a backslash.
    EXPECT_TRUE(log.Has("local", info,
                        "RegKeyVersion: Found version 2.0.5.1 for item HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio/InstallDir"))
        << log.Text();
}

// Counts its calls and answers as told.
class StubFinder : public VersionFinder
{
public:
    // `calls` is held by reference and shared by the stubs of one case, so it must outlive them;
    // the test declares it before the set that owns them.
    StubFinder(bool read, bool located, int& calls) : read(read), located(located), calls(calls) {}
    bool FindVersion(std::string& version, bool& found) override
    {
        ++calls;
        found = located;
        if (read)
            version = "7.7.7." + std::to_string(calls);
        return read;
    }

private:
    bool read;
    bool located;
    int& calls;
};

TEST(VersionFinderSet, FirstVersionWinsAndFoundAccumulates)
{
    // Each pair is what a stub reads and what it locates. In the first case the second stub
    // succeeds, so the third is not asked and the count stays at 2. In the second case the last
    // stub reports nothing located, yet `found` stays true from the one before it.
    struct Case { std::vector<std::pair<bool, bool>> finders; bool read; bool found; const char* version; int calls; };
    const Case cases[] = {
        {{{false, true}, {true, true}, {true, true}}, true, true, "7.7.7.2", 2},
        {{{false, true}, {false, false}}, false, true, "unknown", 2},
        {{{false, false}, {false, false}}, false, false, "unknown", 2},
        {{}, false, false, "unknown", 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int calls = 0;
        VersionFinderSet set;
        for (const auto& finder : c.finders)
            set.Add(std::make_unique<StubFinder>(finder.first, finder.second, calls));
        std::string version = "before";
        bool found = !c.found;
        EXPECT_EQ(set.FindVersion(version, found), c.read);
        EXPECT_EQ(found, c.found);
        // Unlike a single finder, the set does write the version on failure: "before" becomes
        // "unknown", even when it holds no finders.
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(calls, c.calls) << "later finders are not asked after a success";
        EXPECT_EQ(log.Has("local", info, "VersionFinderSet: Didn't find any version number."), !c.read);
    }
}

// The same rule with real files: plain.exe exists but has no version, which must not end the
// search before real.exe is asked. Its 0x00030001 and 0x00040001 read as 3.1.4.1.
TEST(VersionFinderSet, FileWithoutVersionThenFileWithVersion)
{
    TempDir dir;
    TestSupport::WriteFile(dir / "plain.exe", "no resources here");
    WriteVersioned(dir / "real.exe", 0x00030001, 0x00040001);
    VersionFinderSet set;
    set.Add(std::make_unique<FileVersionFinder>((dir / "plain.exe").string()));
    set.Add(std::make_unique<FileVersionFinder>((dir / "real.exe").string()));
    std::string version;
    bool found = false;
    EXPECT_TRUE(set.FindVersion(version, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(version, "3.1.4.1");
}

} // namespace
