/*
 * Checks that registry values are read correctly from text files, at two levels. LookUpRegValue is
 * given the bytes of a file and tells a string from another type and from a missing value, for
 * regedit exports as well as Wine hive files. ReadRegistryString goes through the file chosen by
 * SetRegistryFile or, without one, by the environment, and accepts plain strings only. That choice
 * outlives a single call, so the tests that make it clear it again. The last test has a real Wine
 * prefix write its hives and reads them back.
 */
#include "common/RegFile.h"
#include "common/Registry.h"

#include <gtest/gtest.h>

#include "common/RegistryCases.h"
#include "common/TextConversion.h"
#include "common/Utf8.h"
#include "support/Process.h"
#include "support/TempDir.h"

using Telvora::LookUpRegValue;
using Telvora::RegValueKind;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

// Besides plain values this holds the awkward entries: a value deleted by "=-" after being set, a
// hex value continued on a second line, a name containing "=", a string with no closing quote, and
// a final section that deletes a whole key with its sub-keys. Several lookups below expect Missing
// because of these lines, so a change here has to be matched in that table.
const std::string kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; exported by hand\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio]\r\n"
    "\"InstallDir\"=\"/opt/Telvora Studio\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\"\r\n"
    "@=\"default text\"\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Count\"=dword:00000001\r\n"
    "\"Binary\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Gone\"=\"x\"\r\n"
    "\"Gone\"=-\r\n"
    "\"Eq=Name\"=\"with equals\"\r\n"
    "\"Broken\"=\"no closing quote\r\n"
    "\"Unicode\"=\"R\xC3\xA9sum\xC3\xA9 \xF0\x9F\x93\x81\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Other]\r\n"
    "\"InstallDir\"=\"wrong key\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Old]\r\n"
    "\"Path\"=\"removed below\"\r\n"
    "\r\n"
    "[-HKEY_CURRENT_USER\\Software]\r\n";

// UTF-8 text to UTF-16LE with a byte-order mark, as regedit writes it.
std::string Utf16(const std::string& utf8)
{
    std::string bytes = "\xFF\xFE";
    // Low byte first. The argument must fit in 16 bits; larger code points are split into two
    // units before they get here.
    auto unit = [&](uint32_t u) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    };
    for (size_t i = 0; i < utf8.size();) {
        const Telvora::Utf8Sequence sequence = Telvora::ReadUtf8(utf8, i);
        // Advances by the whole sequence, so that i stays on the first byte of a character. The
        // length must be at least 1 or the loop would not end.
        i += sequence.length;
        const uint32_t c = sequence.codePoint;
        if (c >= 0x10000) {
            // A surrogate pair carries the 20 bits left after subtracting 0x10000, upper ten
            // first. U+1F4C1, the folder sign in kExport, leaves 0xF4C1 and becomes D83D DCC1.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return bytes;
}

TEST(RegFile, ValuesOfAnExport)
{
    struct Case { const char* key; const char* value; RegValueKind kind; const char* text; };
    const std::string studio = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio";
    // Key and value names match whatever their case, and an empty value name asks for the "@"
    // entry. "03,04" is the continuation of the hex value, looked up to show that it is not taken
    // for an entry of its own. The parent key Telvora has no section, so values of Studio must not
    // show up under it.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "InstallDir", RegValueKind::String, "/opt/Telvora Studio"},
        {"hkey_local_machine\\software\\telvora\\STUDIO", "installdir", RegValueKind::String, "/opt/Telvora Studio"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Quoted", RegValueKind::String, "say \"hi\" C:\\dir"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "", RegValueKind::String, "default text"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Eq=Name", RegValueKind::String, "with equals"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Unicode", RegValueKind::String, "R\xC3\xA9sum\xC3\xA9 \xF0\x9F\x93\x81"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Expand", RegValueKind::Other, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Count", RegValueKind::Other, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Binary", RegValueKind::Other, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Gone", RegValueKind::Missing, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "Broken", RegValueKind::Missing, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", "03,04", RegValueKind::Missing, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora", "InstallDir", RegValueKind::Missing, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Other", "InstallDir", RegValueKind::String, "wrong key"},
        {"HKEY_CURRENT_USER\\Software\\Old", "Path", RegValueKind::Missing, ""},
    };
    // Plain UTF-8, UTF-8 with a byte-order mark and UTF-16LE must all give the same answers.
    const std::string encodings[] = {kExport, "\xEF\xBB\xBF" + kExport, Utf16(kExport)};
    for (const std::string& bytes : encodings) {
        for (const Case& c : cases) {
            const Telvora::RegValue value = LookUpRegValue(bytes, c.key, c.value);
            EXPECT_EQ(value.kind, c.kind) << c.key << " " << c.value;
            EXPECT_EQ(value.text, c.text) << c.key << " " << c.value;
        }
    }
}

TEST(RegFile, HeaderDecidesWhetherTheFileIsRead)
{
    // The body is valid in every case, so only the text put before it can decide. Blank lines and
    // spaces around a known header do no harm, but a missing header or an unknown version makes
    // the whole file count as empty.
    const std::string body = "\n[HKEY_CURRENT_USER\\Software\\A]\n\"Dir\"=\"/a\"\n";
    EXPECT_EQ(LookUpRegValue("REGEDIT4\n" + body, "HKEY_CURRENT_USER\\Software\\A", "Dir").text, "/a");
    EXPECT_EQ(LookUpRegValue("\n  Windows Registry Editor Version 5.00  \n" + body, "HKEY_CURRENT_USER\\Software\\A", "Dir").text, "/a");
    for (const std::string& header : {std::string("WINE REGISTRY Version 3\n"), std::string(), std::string("REGEDIT5\n")})
        EXPECT_EQ(LookUpRegValue(header + body, "HKEY_CURRENT_USER\\Software\\A", "Dir").kind, RegValueKind::Missing) << header;
}

// A hive file as Wine writes it: keys relative to the hive, escaped names,
// time stamps, "#" metadata and str(N) for typed strings.
TEST(RegFile, WineHiveFiles)
{
    // The "relative to" line names the hive and so decides which root the keys belong to. The C++
    // literals double every backslash once more: the file itself holds Software\\Telvora. Hex
    // escapes come with two or four digits, and the folder sign is written as two escapes, one for
    // each half of its surrogate pair.
    const std::string machine =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
        "[Software\\\\Telvora\\\\Studio] 1797301977\n"
        "#time=1dd8c3c984bcb94\n"
        "@=\"def\"\n"
        "\"InstallDir\"=\"C:\\\\Program Files\\\\Telvora Studio\"\n"
        "\"Quoted\"=\"say \\\"hi\\\" \\xe9\"\n"
        "\"Unicode\"=\"R\\xe9sum\\x00e9s \\xd83d\\xdcc1\\tend\"\n"
        "\"Expand\"=str(2):\"%ProgramFiles%\\\\a\"\n"
        "\"Count\"=dword:00000001\n"
        "\n[Software\\\\Classes\\\\.tvs] 1797301977\n"
        "@=\"Telvora.Document\"\n";
    // The part after User is an account's identifier, yet these keys are found under
    // HKEY_CURRENT_USER.
    const std::string user = "WINE REGISTRY Version 2\n"
                             ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                             "[Software\\\\Telvora\\\\Studio] 1797301977\n"
                             "\"InstallDir\"=\"C:\\\\users\\\\me\"\n";
    struct Case { const std::string* file; const char* key; const char* value; RegValueKind kind; const char* text; };
    // HKEY_CLASSES_ROOT\.tvs has no section of its own name; it is answered from Software\Classes
    // in the machine hive. Each hive serves its own root only, so asking the machine file for a
    // current-user key gives Missing, and so does a path with no root at all.
    const Case cases[] = {
        {&machine, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "InstallDir", RegValueKind::String, "C:\\Program Files\\Telvora Studio"},
        {&machine, "hkey_local_machine\\SOFTWARE\\telvora\\studio", "", RegValueKind::String, "def"},
        {&machine, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "Unicode", RegValueKind::String,
         "R\xC3\xA9sum\xC3\xA9s \xF0\x9F\x93\x81\tend"},
        {&machine, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "Quoted", RegValueKind::String, "say \"hi\" \xC3\xA9"},
        {&machine, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "Expand", RegValueKind::Other, ""},
        {&machine, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "Count", RegValueKind::Other, ""},
        {&machine, "HKEY_CLASSES_ROOT\\.tvs", "", RegValueKind::String, "Telvora.Document"},
        {&machine, "HKEY_CURRENT_USER\\Software\\Telvora\\Studio", "InstallDir", RegValueKind::Missing, ""},
        {&machine, "Software\\Telvora\\Studio", "InstallDir", RegValueKind::Missing, ""},
        {&user, "HKEY_CURRENT_USER\\Software\\Telvora\\Studio", "InstallDir", RegValueKind::String, "C:\\users\\me"},
        {&user, "HKEY_LOCAL_MACHINE\\Software\\Telvora\\Studio", "InstallDir", RegValueKind::Missing, ""},
    };
    for (const Case& c : cases) {
        const Telvora::RegValue value = LookUpRegValue(*c.file, c.key, c.value);
        EXPECT_EQ(value.kind, c.kind) << c.key << " " << c.value;
        EXPECT_EQ(value.text, c.text) << c.key << " " << c.value;
    }
}

// Points the registry reader at a small export in a temporary folder for the length of one test.
// TearDown runs before dir is destroyed, so the reader is not left with a path to a deleted file.
class ReadRegistryStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::WriteFile(dir / "registry.reg",
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio]\n"
                               "\"InstallDir\"=\"/opt/studio\"\n"
                               "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                               "[HKEY_USERS\\S-1\\Software]\n"
                               "\"InstallDir\"=\"/home/user\"\n");
        Telvora::SetRegistryFile((dir / "registry.reg").string());
    }
    void TearDown() override { Telvora::SetRegistryFile(""); }

    TempDir dir;
};

TEST_F(ReadRegistryStringTest, RootsSubKeysAndTypes)
{
    struct Case { const wchar_t* key; const wchar_t* value; bool read; const char* text; };
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", L"InstallDir", true, "/opt/studio"},
        {L"hkey_local_machine\\SOFTWARE\\Telvora\\Studio", L"InstallDir", true, "/opt/studio"},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", L"Expand", false, ""},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", L"Missing", false, ""},
        {L"HKEY_USERS\\S-1\\Software", L"InstallDir", false, ""},               // not one of the three roots
        {L"HKEY_LOCAL_MACHINE/SOFTWARE/Telvora/Studio", L"InstallDir", false, ""}, // no backslash: no sub-key
        {L"HKEY_CURRENT_USER\\SOFTWARE\\Telvora\\Studio", L"InstallDir", false, ""},
    };
    for (const Case& c : cases) {
        // A failed read must leave the output as it was; the marker would show a reader that
        // clears it first.
        std::string text = "before";
        EXPECT_EQ(Telvora::ReadRegistryString(c.key, c.value, text), c.read) << c.text;
        EXPECT_EQ(text, c.read ? c.text : "before");
    }
}

TEST_F(ReadRegistryStringTest, FileLocationSetting)
{
    std::string text;
    // Drops the file chosen in SetUp, so that the environment decides from here on.
    Telvora::SetRegistryFile("");
    TempDir home;
    // An empty home keeps a registry file of the person running the tests from being picked up.
    ScopedEnv homeEnv("HOME", home.Str().c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv fileEnv("TELVORA_REGISTRY_FILE", (dir / "registry.reg").string().c_str());
        EXPECT_EQ(Telvora::RegistryFile(), (dir / "registry.reg").string());
        EXPECT_TRUE(Telvora::ReadRegistryString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", L"InstallDir", text));
    }
    // Without this, a value set in the caller's environment would hide the default location
    // checked next.
    ScopedEnv fileEnv("TELVORA_REGISTRY_FILE", nullptr);
    EXPECT_EQ(Telvora::RegistryFile(), home.Str() + "/.config/telvora/registry.reg");
    EXPECT_FALSE(Telvora::ReadRegistryString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio", L"InstallDir", text))
        << "no file at the default place";
}

// Values added with Wine's own "reg add" into a fresh prefix, read back from
// the prefix's user.reg and system.reg (same table as the Windows build,
// which reads them through the registry API under Wine).
TEST(WineRegistry, ValuesAddedWithRegAreReadFromTheHiveFiles)
{
#ifndef WINE_PROGRAM
    GTEST_SKIP() << "Wine is not installed";
#else
    TempDir prefix("wine-prefix");
    // Keeps Wine unattended: debug output is silenced, no display is offered, and disabling
    // mscoree and mshtml stops the new prefix from asking to install Mono and Gecko.
    const std::map<std::string, std::string> environment = {
        {"WINEPREFIX", prefix.Str()}, {"WINEDEBUG", "-all"}, {"DISPLAY", ""}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    const auto minutes = std::chrono::minutes(3);
    // Stops the test at once on failure, since without a prefix each later step would fail too.
    ASSERT_EQ(TestSupport::RunProcess({WINEBOOT_PROGRAM, "-i"}, environment, minutes).exitCode, 0);
    for (const TestCases::RegistryCase& c : TestCases::kRegistryCases) {
        std::vector<std::string> command = {WINE_PROGRAM, "reg", "add", std::string(c.root) + "\\" + TestCases::kRegistrySubKey};
        // reg takes /ve for the key's default value, which has no name to pass with /v.
        if (c.name[0] == '\0')
            command.push_back("/ve");
        else
            command.insert(command.end(), {"/v", c.name});
        // /f overwrites without asking; a question would wait for an answer until the time limit.
        command.insert(command.end(), {"/t", c.type, "/d", c.data, "/f"});
        EXPECT_EQ(TestSupport::RunProcess(command, environment, minutes).exitCode, 0) << c.name;
    }
    // The server writes the hive files when it ends.
    ASSERT_EQ(TestSupport::RunProcess({WINESERVER_PROGRAM, "-w"}, environment, minutes).exitCode, 0);

    for (const TestCases::RegistryCase& c : TestCases::kRegistryCases) {
        // Wine keeps the current user's keys in user.reg and the local machine's in system.reg, so
        // the file is chosen afresh for each row.
        const bool user = std::string(c.root) == "HKEY_CURRENT_USER";
        Telvora::SetRegistryFile((prefix / (user ? "user.reg" : "system.reg")).string());
        std::string text = "before";
        const std::wstring keyPath = Telvora::Widen(std::string(c.root) + "\\" + TestCases::kRegistrySubKey);
        // The REG_EXPAND_SZ rows were added successfully but must still be refused here, leaving
        // "before" in text.
        EXPECT_EQ(Telvora::ReadRegistryString(keyPath, Telvora::Widen(c.name), text), c.read) << c.root << " " << c.name;
        EXPECT_EQ(text, c.read ? c.data : "before") << c.root << " " << c.name;
    }
    // There is no fixture here to undo the choice, and the prefix is about to be deleted.
    Telvora::SetRegistryFile("");
#endif
}

} // namespace
