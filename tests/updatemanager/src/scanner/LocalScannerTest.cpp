/*
 * Feeds LocalScanner JSON definition files, good and bad, and judges it by its log records and by
 * what Search and CompleteScan return. Loading happens in the constructor, so each test starts a
 * LogCapture first and only then builds the scanner. A file that cannot be used leaves one error
 * record, while a bad product or rule inside a usable file costs a warning and is left out. The
 * rules that remain are tried against program files written below a temporary home folder, reached
 * through the user placeholder or a test registry. The fixture owns that home folder, and its
 * redirection of the user folders must last as long as the scanner is in use.
 */
#include "scanner/LocalScanner.h"

#include "common/Log.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "JsonReader.h"
#include "support/HostileJson.h"
#include "support/LogCapture.h"
#include "support/PeFixture.h"
#include "support/TempDir.h"
#include "support/TestRegistry.h"
#include "support/UserFolders.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;
using boost::log::trivial::info;
using boost::log::trivial::warning;
using TestSupport::LogCapture;
using TestSupport::LogRecord;
using TestSupport::TempDir;

namespace {

// A home folder of our own: placeholders, the registry file and (on POSIX)
// the log engine, which CompleteScan's timing creates, all look there.
class LocalScannerTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the log engine is gone while the home folder it
    // may have been created in still exists. Left alive, the singleton would carry this test's
    // folder into the next one.
    void TearDown() override { CSingleton<CLog>::Destroy(); }

    // Keeps the records in the order they were logged, which the tests comparing whole lists of
    // warnings depend on.
    std::vector<LogRecord> RecordsAt(const LogCapture& log, boost::log::trivial::severity_level severity)
    {
        std::vector<LogRecord> found;
        for (const LogRecord& record : log.Records()) {
            if (record.severity == severity)
                found.push_back(record);
        }
        return found;
    }

    TempDir home;
    // Initialised from `home`, so it has to stay declared after it. Destruction runs the other way
    // round: the user folders are put back before the temporary folder goes.
    TestSupport::ScopedUserFolders folders{home.Path()};
};

// `text` with every "<user>" replaced by `placeholder`.
std::string WithUserFolder(std::string text, const std::string& placeholder)
{
    // The search resumes behind the inserted text, so a placeholder that itself contains "<user>"
    // is not replaced again, which would never end. With "<user>/tmp" put in at 0, the next search
    // starts at 10. The 6 below is the length of "<user>".
    for (size_t at = text.find("<user>"); at != std::string::npos; at = text.find("<user>", at + placeholder.size()))
        text.replace(at, 6, placeholder);
    return text;
}

TEST_F(LocalScannerTest, EmptyPathEndsInTheParseErrorAndFindsNothing)
{
    LogCapture log;
    LocalScanner scanner("");
    const std::vector<LogRecord> errors = RecordsAt(log, error);
    ASSERT_EQ(errors.size(), 1u) << log.Text();
    EXPECT_EQ(errors[0].channel, "local");
    // The path stands between two spaces in the message, so an empty one leaves both side by side.
    // `rfind(text, 0) == 0` tests for a prefix, as the reason that follows is the parser's own
    // wording.
    EXPECT_EQ(errors[0].message.rfind(" Caught exception while parsing json file  for the following reason:\n", 0), 0u)
        << errors[0].message;

    const ScanResult result = scanner.Search("ANY-SKU");
    // A failed load leaves a scanner that can still be asked. It answers with empty texts, and the
    // log line joins them as sku, "/" and version, hence the bare "Found /" below.
    EXPECT_EQ(result.sku, "");
    EXPECT_EQ(result.version, "");
    EXPECT_TRUE(log.Has("local", info, "Searching for ANY-SKU"));
    EXPECT_TRUE(log.Has("local", info, "Found /"));
    EXPECT_TRUE(scanner.CompleteScan().empty());
    EXPECT_TRUE(log.Has("local", info, "FULL SCAN"));
}

TEST_F(LocalScannerTest, FileProblemsAreLoggedOnce)
{
    TestSupport::WriteFile(home / "invalid.json", "{ \"scanner\": [ ");
    TestSupport::WriteFile(home / "noscanner.json", "{ \"products\": [] }");
    // `prefixOnly` marks the case whose message ends in the parser's wording, which is not
    // compared.
    struct Case { std::string path; std::string message; bool prefixOnly; };
    const Case cases[] = {
        {(home / "missing.json").string(), "Could not find scanner definition file: " + (home / "missing.json").string(), false},
        {(home / "invalid.json").string(),
         " Caught exception while parsing json file " + (home / "invalid.json").string() + " for the following reason:\n", true},
        {(home / "noscanner.json").string(), "'scanner' node not found in scanner definition file: No such node (scanner)", false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LocalScanner scanner(c.path);
        const std::vector<LogRecord> errors = RecordsAt(log, error);
        ASSERT_EQ(errors.size(), 1u) << log.Text();
        if (c.prefixOnly)
            EXPECT_EQ(errors[0].message.rfind(c.message, 0), 0u) << errors[0].message;
        else
            EXPECT_EQ(errors[0].message, c.message);
        // Counts records of every severity, so a file problem must not bring a second line at a
        // lower level either.
        EXPECT_EQ(log.Records().size(), 1u) << log.Text();
    }
}

// Whatever their nesting, size or shape, definition files that cannot be read
// safely end in the parse error, never a crash; those that can are read.
TEST_F(LocalScannerTest, HostileDefinitionFilesEndInTheParseError)
{
    // One complete product comes first and the varied part follows in "extra". If the file is
    // read, the product must turn up with its one rule; if not, even this sound part must not save
    // the file from the parse error.
    const std::string product = R"({"name": "P", "sku": "SKU1", "rules": [{"file": "<user>/p.exe"}]})";
    const std::string prefix = R"({"scanner": [)" + product + R"(], "extra": )";
    // One byte is set aside for the closing brace: prefix.size() + (size - prefix.size() - 1) + 1
    // gives `size` again, so the two size cases fall exactly on the limit and one past it.
    auto ofSize = [&](size_t size) { return prefix + TestSupport::StringOfSize(size - prefix.size() - 1) + "}"; };
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
    };
    // The outer object is a level of its own, so kMaxJsonDepth - 1 arrays inside it just reach the
    // limit and kMaxJsonDepth arrays pass it. The truncated case ends after 40 characters, right
    // behind "SKU1", with two objects and an array still open. The NUL is added as a char to a
    // std::string, because a plain literal would end there when converted.
    const Case cases[] = {
        {"100000 opening brackets", TestSupport::OpenBrackets(100000), false},
        {"100000 brackets in the rules", R"({"scanner": [{"name": "P", "sku": "S", "rules": )" +
                                             TestSupport::OpenBrackets(100000), false},
        {"nesting at the limit", prefix + TestSupport::NestedArrays(kMaxJsonDepth - 1, "1") + "}", true},
        {"nesting one past the limit", prefix + TestSupport::NestedArrays(kMaxJsonDepth, "1") + "}", false},
        {"as large as allowed", ofSize(kMaxScannerFileSize), true},
        {"one byte too large", ofSize(kMaxScannerFileSize + 1), false},
        {"truncated", prefix.substr(0, 40), false},
        {"NUL inside a text", std::string(R"({"scanner": [{"name": "P)") + '\0' + "\"}]}", false},
    };
    const fs::path path = home / "hostile.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::WriteFile(path, c.text);
        LogCapture log;
        LocalScanner scanner(path);
        const std::vector<LogRecord> errors = RecordsAt(log, error);
        if (c.read) {
            EXPECT_TRUE(errors.empty()) << log.Text();
            // The rule is counted when the file is loaded; p.exe is not created and need not
            // exist.
            EXPECT_TRUE(log.Has("local", info, "Product SKU1 has 1 rules to find the product")) << log.Text();
        } else {
            ASSERT_EQ(errors.size(), 1u) << log.Text();
            EXPECT_EQ(errors[0].message.rfind(" Caught exception while parsing json file " + path.string() +
                                                  " for the following reason:\n",
                                              0),
                      0u)
                << errors[0].message;
        }
    }
}

// A wrong kind costs only the part it stands in. A and B lose the whole product, since name and
// sku are needed, while C loses two rules and keeps its third.
TEST_F(LocalScannerTest, ValuesOfTheWrongKindAreRefused)
{
    TestSupport::WriteFile(home / "kinds.json", R"({"scanner": [
        {"name": {"en": "A"}, "sku": "A", "rules": [{"file": "<user>/a.exe"}]},
        {"name": "B", "sku": ["B"], "rules": [{"file": "<user>/b.exe"}]},
        {"name": "C", "sku": "C", "rules": [{"file": {"path": "<user>/c.exe"}},
                                            {"regkey": ["HKEY_CURRENT_USER\\Software\\C\\Dir", {"name": "c.exe"}]},
                                            {"file": "<user>/c.exe"}]}]})");
    LogCapture log;
    LocalScanner scanner(home / "kinds.json");
    std::vector<std::string> warnings;
    for (const LogRecord& record : RecordsAt(log, warning))
        warnings.push_back(record.message);
    // The list is compared as a whole, so order and number count too. Product A is reported with
    // an empty name because the name is the value refused, and B can already be named. The bad
    // "regkey" rule gives two warnings, one for its strings and one for the rule that was not
    // made.
    const std::vector<std::string> expected = {
        "Bad scanner definition for product '': value of \"name\" is not a text",
        "Bad scanner definition for product 'B': value of \"sku\" is not a text",
        "Could not add Rule 'file': its value is not a text",
        "Missing a string in  RegkeyVersionFinder definition in json'regkey'",
        "Could not add Unknown Rule 'regkey'",
    };
    EXPECT_EQ(warnings, expected) << log.Text();
    EXPECT_TRUE(log.Has("local", info, "Product C has 1 rules to find the product")) << log.Text();
    EXPECT_FALSE(log.Contains("Product A ")) << log.Text();
    EXPECT_FALSE(log.Contains("Product B ")) << log.Text();
}

TEST_F(LocalScannerTest, DefinitionsRulesAndSearches)
{
    TestSupport::PeFixtureOptions studio;
    studio.fileVersionMS = 0x00040002;
    studio.fileVersionLS = 0x00000007;
    fs::create_directories(home / "apps/studio");
    TestSupport::WriteFile(home / "apps/studio/studio.exe", TestSupport::BuildPeFile(studio));
    TestSupport::WriteFile(home / "apps/plain.exe", "no version resource");
    // The value names the apps folder, so the rule's "studio.exe" and "studio" lead to
    // apps/studio/studio.exe.
    const TestSupport::ScopedRegistry registry(
        home.Path(), {{"HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio", "InstallDir", (home / "apps").string()}});
    // Definitions can name the home folder only through a placeholder, which is empty when the
    // folder lies outside the user's profile. The test is then skipped, as its file rules could
    // not reach the files.
    const std::string user = folders.UserPlaceholder();
    if (user.empty())
        GTEST_SKIP() << "the temporary folder " << home.Str() << " is not inside the user's profile";

    const std::string definitions = WithUserFolder(R"({ "scanner": [
      { "name": "No Sku", "rules": [ { "file": "<user>/apps/plain.exe" } ] },
      { "name": "Studio", "sku": "STUDIO", "rules": [
          { "file": "<user>/apps/missing.exe" },
          { "regkey": [ "HKEY_LOCAL_MACHINE\\SOFTWARE\\TelvoraTest\\Studio\\InstallDir", "studio.exe", "studio" ] } ] },
      { "name": "Plain", "sku": "PLAIN", "rules": [
          { "file": "<user>/apps/plain.exe", "regkey": [ "a", "b" ] },
          { "regkey": [ "only one" ] },
          { "regkey": [ "1", "2", "3", "4" ] },
          {},
          "just text" ] },
      { "sku": "NONAME", "rules": [] },
      { "name": "Unknowns", "sku": "UNKNOWN", "rules": [ { "folder": "/x" }, { "exe": "/y" } ] },
      { "name": "Absent", "sku": "ABSENT", "rules": [ { "file": "<user>/apps/nowhere.exe" } ] },
      { "name": "Studio again", "sku": "STUDIO", "rules": [ { "file": "<user>/apps/plain.exe" } ] }
    ] })", user);
    TestSupport::WriteFile(home / "scanner.json", definitions);

    LogCapture log;
    LocalScanner scanner(home / "scanner.json");

    // In the order of the definitions. A "regkey" with one string and one with four are both
    // refused, with two warnings each, whereas the empty rule and the plain text in PLAIN are
    // passed over without one. The "regkey" beside a "file" is not reported either.
    const std::vector<std::string> expectedWarnings = {
        "Bad scanner definition for product 'No Sku': No such node (sku)",
        "Missing a string in  RegkeyVersionFinder definition in json'regkey'",
        "Could not add Unknown Rule 'regkey'",
        "Missing a string in  RegkeyVersionFinder definition in json'regkey'",
        "Could not add Unknown Rule 'regkey'",
        "Bad scanner definition for product '': No such node (name)",
        "Could not add Unknown Rule 'folder'",
        "Could not add Unknown Rule 'exe'",
    };
    std::vector<std::string> warnings;
    for (const LogRecord& record : RecordsAt(log, warning))
        warnings.push_back(record.message);
    EXPECT_EQ(warnings, expectedWarnings) << log.Text();
    // A second definition with the same sku adds to the first: STUDIO is logged with 2 rules and
    // then with 3, the count being the total so far.
    for (const char* counts : {"Product STUDIO has 2 rules to find the product",
                               "Product PLAIN has 1 rules to find the product",
                               "Product UNKNOWN has 0 rules to find the product",
                               "Product ABSENT has 1 rules to find the product",
                               "Product STUDIO has 3 rules to find the product"})
        EXPECT_TRUE(log.Has("local", info, counts)) << counts << "\n" << log.Text();

    struct Case { const char* sku; const char* foundSku; const char* version; };
    // STUDIO shows that a rule without a file hands over to the next one. UNKNOWN has no usable
    // rule, ABSENT has one whose file does not exist, and NONAME was refused while loading; a
    // search answers the three alike, with empty texts.
    const Case cases[] = {
        {"STUDIO", "STUDIO", "4.2.0.7"},  // the registry rule, before the appended file rule
        {"PLAIN", "PLAIN", "unknown"},    // located without a version; the rule's "regkey" member is ignored
        {"UNKNOWN", "", ""},
        {"ABSENT", "", ""},
        {"NONAME", "", ""},
    };
    for (const Case& c : cases) {
        const ScanResult result = scanner.Search(c.sku);
        EXPECT_EQ(result.sku, c.foundSku) << c.sku;
        EXPECT_EQ(result.version, c.version) << c.sku;
        EXPECT_TRUE(log.Has("local", info, std::string("Found ") + c.foundSku + "/" + c.version)) << c.sku;
    }

    // Products that were not located are left out instead of listed with an empty version, while
    // one located without a version stays in as "unknown".
    const std::map<std::string, std::string> expected = {{"PLAIN", "unknown"}, {"STUDIO", "4.2.0.7"}};
    EXPECT_EQ(scanner.CompleteScan(), expected);
}

} // namespace
