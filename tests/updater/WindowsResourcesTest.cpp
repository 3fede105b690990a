// The Windows build's programs carry their application manifest and version
// resource: the file version as the scanner reads it (common/FileVersion), the
// rest as mingw-w64's windres prints it back from the built programs. Runs
// only when TELVORA_WINDOWS_APP_BUILD names the Windows build folder.
#include "common/FileVersion.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/Process.h"
#include "WinePrefix.h"

using namespace TestSupport;
namespace fs = boost::filesystem;

namespace {

const std::string windres = "/usr/bin/x86_64-w64-mingw32-windres";

// Counts matches that don't overlap: "aa" in "aaaa" gives 2, because each search resumes past the
// last match. `part` must not be empty, or the search would find the same place forever.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The manifest in windres's listing: lines of quoted pieces, a quote written
// twice and a line end as \n.
std::string ManifestOf(const std::string& listing)
{
    const std::string start = "/* RT_MANIFEST */\nBEGIN\n";
    size_t at = listing.find(start);
    if (at == std::string::npos)
        return "";
    at += start.size();
    // `start` ends with a line feed and `end` is the line feed before END, so the range holds just
    // the lines between the two. A listing lacking either mark yields "", which fails the manifest
    // checks that expect a text.
    const size_t end = listing.find("\nEND", at);
    if (end == std::string::npos)
        return "";
    std::string manifest;
    for (size_t line = at; line < end;) {
        const size_t next = std::min(listing.find('\n', line), end);
        // The outermost quotes of the line delimit its piece; `close` is searched backwards so
        // that doubled quotes inside don't end it early. On a line without quotes `open` lands on
        // a later line, past `close`, and nothing is added.
        const size_t open = listing.find('"', line);
        const size_t close = listing.rfind('"', next - 1);
        // The piece "a=""1""\n" becomes a="1" and a line feed. Both marks take two characters,
        // hence the extra ++i. Looking at i + 1 reaches the closing quote at most.
        for (size_t i = open + 1; open < close && i < close; ++i) {
            if (listing[i] == '"' && listing[i + 1] == '"') {
                manifest += '"';
                ++i;
            } else if (listing[i] == '\\' && listing[i + 1] == 'n') {
                manifest += '\n';
                ++i;
            } else {
                manifest += listing[i];
            }
        }
        line = next + 1;
    }
    return manifest;
}

// A string of the version resource: VALUE "name", "text".
std::string VersionString(const std::string& listing, const std::string& name)
{
    // With both quotes around the name in the key, a longer name that merely contains it can't
    // match.
    const std::string key = "VALUE \"" + name + "\", \"";
    const size_t at = listing.find(key);
    // A marker rather than "", so a failed check shows a missing entry apart from an empty one. It
    // doesn't contain "Telvora" either, so the checks that search for that word fail too.
    if (at == std::string::npos)
        return "<none>";
    const size_t from = at + key.size();
    return listing.substr(from, listing.find('"', from) - from);
}

TEST(WindowsResources, EachProgramNamesItselfAndDeclaresWhatItNeeds)
{
    if (WindowsBuildFolder().empty())
        GTEST_SKIP() << "TELVORA_WINDOWS_APP_BUILD names no Windows build folder";
    const struct
    {
        const char* path;
        const char* fileName;
        const char* productName;
        bool window; // DPI awareness only where there is a window to scale
    } programs[] = {
        {"updater/updater.exe", "updater.exe", "Telvora Updater", true},
        {"cli/updatemanager-cli.exe", "updatemanager-cli.exe", "Telvora Update Manager command line", false},
    };
    for (const auto& p : programs) {
        const fs::path program = fs::path(WindowsBuildFolder()) / p.path;
        ASSERT_TRUE(fs::exists(program)) << program;
        std::string fileVersion;
        ASSERT_TRUE(Telvora::ReadFileVersion(program.string(), fileVersion)) << p.path;
        EXPECT_EQ(fileVersion, UPDATER_VERSION ".0") << p.path;

        // "-O rc" asks for resource script text, whose exact layout ManifestOf and VersionString
        // rely on.
        const auto listed = RunProcess({windres, "-i", program.string(), "-O", "rc"}, {}, std::chrono::seconds(60));
        ASSERT_EQ(listed.exitCode, 0) << listed.errors;
        const std::string& listing = listed.output;
        // One of each: a second one (the toolkit's own) would not have linked,
        // or would have been taken instead of ours.
        EXPECT_EQ(Count(listing, "VERSIONINFO"), 1u) << p.path;
        EXPECT_EQ(Count(listing, "/* RT_MANIFEST */"), 1u) << p.path;
        EXPECT_EQ(VersionString(listing, "CompanyName"), "Telvora") << p.path;
        EXPECT_EQ(VersionString(listing, "ProductName"), p.productName) << p.path;
        EXPECT_EQ(VersionString(listing, "OriginalFilename"), p.fileName) << p.path;
        EXPECT_EQ(VersionString(listing, "FileVersion"), UPDATER_VERSION) << p.path;
        EXPECT_EQ(VersionString(listing, "ProductVersion"), UPDATER_VERSION) << p.path;
        EXPECT_NE(VersionString(listing, "FileDescription").find("Telvora"), std::string::npos) << p.path;
        EXPECT_NE(VersionString(listing, "LegalCopyright").find("Telvora"), std::string::npos) << p.path;

        const std::string manifest = ManifestOf(listing);
        // Windows tells a program its real version only if the manifest lists that system, and the
        // updater judges releases by the version it sees.
        for (const char* windows : {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})
            EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + windows + "\"/>"), std::string::npos)
                << p.path << ": " << windows << "\n" << manifest;
        // The programs run with their caller's rights and ask for no elevation.
        EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos)
            << p.path << "\n" << manifest;
        EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                                "</longPathAware>"),
                  std::string::npos)
            << p.path << "\n" << manifest;
        // Two settings because older systems know only dpiAware. Comparing with `window` checks
        // both ways: the updater must have both texts, the command line neither.
        const bool perMonitorV2 =
            manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2,"
                          " PerMonitor</dpiAwareness>") != std::string::npos;
        const bool perMonitor =
            manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm"
                          "</dpiAware>") != std::string::npos;
        EXPECT_EQ(perMonitorV2, p.window) << p.path << "\n" << manifest;
        EXPECT_EQ(perMonitor, p.window) << p.path << "\n" << manifest;
    }
}

} // namespace
