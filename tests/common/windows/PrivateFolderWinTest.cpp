// Owners and access lists as the updater reads them: folders of its own are
// made private and refused once others may change them; a setting is obeyed
// only when nobody else may change it.
#include "common/win/AccessControl.h"
#include "common/PrivateFolder.h"
#include "common/SafeFile.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>
#include <string>

#include "WinTestSupport.h"

namespace {

using Telvora::FolderState;
using Telvora::OwnFolder;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Adds an entry that lets Everyone do anything, or replaces the whole list
// with none at all (a null DACL: everybody may do anything).
DWORD OpenToEveryone(const std::string& path, bool nullDacl)
{
    const std::wstring wide = Wide(path);
    if (nullDacl)
        return SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, nullptr, nullptr);
    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &oldDacl, nullptr, &descriptor);
    if (result != ERROR_SUCCESS)
        return result;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL newDacl = nullptr;
    result = SetEntriesInAclW(1, &access, oldDacl, &newDacl);
    if (result == ERROR_SUCCESS)
        result = SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, newDacl, nullptr);
    LocalFree(newDacl);
    FreeSid(everyone);
    LocalFree(descriptor);
    return result;
}

TEST(PrivateFolderWin, MadeAndThenRefusedOnceOthersMayChangeIt)
{
    WinTest::TempDir dir("private folder");
    const OwnFolder folder{dir / "Local AppData", {"Telvora", "Updater", "demo"}};
    std::string problem;
    ASSERT_EQ(Telvora::MakePrivateFolder(folder, problem), FolderState::Ready) << problem;
    EXPECT_EQ(Telvora::CheckPrivateFolder(folder, problem), FolderState::Ready) << problem;
    EXPECT_EQ(Telvora::CheckPrivateFolder(OwnFolder{folder.base, {"Telvora", "missing"}}, problem),
              FolderState::Missing);

    const std::string updater = dir / "Local AppData\\Telvora\\Updater";
    ASSERT_EQ(OpenToEveryone(updater, false), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Telvora::MakePrivateFolder(folder, problem), FolderState::NotOurs);
    EXPECT_NE(problem.find("Updater\": others may change it (S-1-1-0)"), std::string::npos) << problem;
    EXPECT_EQ(Telvora::CheckPrivateFolder(folder, problem), FolderState::NotOurs);
}

TEST(PrivateFolderWin, OnlyTrustedCanChangeASetting)
{
    WinTest::TempDir dir("trusted setting");
    const std::string conf = dir / "log.conf";
    WinTest::WriteText(conf, "timing notice\n");
    std::string problem;
    EXPECT_TRUE(Telvora::OnlyTrustedCanChange(conf, problem)) << problem;
    EXPECT_TRUE(Telvora::OnlyTrustedCanChange(dir.Path(), problem)) << problem;

    Telvora::SafeFile file;
    ASSERT_EQ(file.Open(conf, Telvora::SafeFile::Access::Read), Telvora::SafeOpenResult::Opened) << file.Problem();
    EXPECT_TRUE(Telvora::TrustedOwner(reinterpret_cast<HANDLE>(file.Handle()), problem)) << problem;
    file.Close();

    ASSERT_EQ(OpenToEveryone(conf, false), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Telvora::OnlyTrustedCanChange(conf, problem));
    EXPECT_NE(problem.find("others may change it (S-1-1-0)"), std::string::npos) << problem;

    const std::string open = dir / "open.conf";
    WinTest::WriteText(open, "x");
    ASSERT_EQ(OpenToEveryone(open, true), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Telvora::OnlyTrustedCanChange(open, problem));
    // Windows keeps the null list ("no access list"); Wine stores an entry for Everyone instead.
    EXPECT_TRUE(problem.find("everybody may change it") != std::string::npos ||
                problem.find("(S-1-1-0)") != std::string::npos)
        << problem;

    EXPECT_FALSE(Telvora::OnlyTrustedCanChange(dir / "missing.conf", problem));
}

} // namespace

namespace {

// A security descriptor made from SDDL text, for the access-list rules on
// descriptors that a test cannot give a real file (another account as owner,
// the default rights of C:\ProgramData).
class Descriptor
{
public:
    explicit Descriptor(const wchar_t* sddl)
    {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr);
    }
    ~Descriptor() { LocalFree(descriptor); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    PSECURITY_DESCRIPTOR Get() const { return descriptor; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

TEST(PrivateFolderWin, TrustedOwnersAndAccessLists)
{
    struct Case
    {
        const wchar_t* sddl;
        bool userOnly;
        bool trusted;
        const char* problem;
    };
    // BA administrators, SY the system, WD everyone, BU users, CO creator owner;
    // FA full access, FR/FX read/execute, 0x116 write data/append/add file.
    const Case cases[] = {
        {L"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;BU)", false, true, ""},
        {L"O:SYD:(A;;FA;;;SY)(A;;FR;;;WD)", false, true, ""},
        // A folder made in C:\ProgramData by a user: Users may add files.
        {L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FX;;;BU)(A;;0x116;;;BU)", false, false, "others may change it (S-1-5-32-545)"},
        {L"O:BAD:(A;;FA;;;BA)(A;;FA;;;WD)", false, false, "others may change it (S-1-1-0)"},
        // Handed down to what is made inside only: no right on the object itself.
        {L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICIIO;FA;;;WD)", false, true, ""},
        // A denial grants nothing.
        {L"O:BAD:(A;;FA;;;BA)(D;;FA;;;WD)", false, true, ""},
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", false, false, "it belongs to another user (S-1-5-21-1-2-3-1001)"},
        {L"O:BA", false, false, "everybody may change it (no access list)"},
        // A folder of the updater's own belongs to the user (or the administrators
        // when the user runs elevated), never to the system.
        {L"O:SYD:(A;;FA;;;SY)", true, false, "it belongs to another user (S-1-5-18)"},
        {L"O:BAD:(A;;FA;;;BA)", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sddl, c.sddl + wcslen(c.sddl)));
        const Descriptor descriptor(c.sddl);
        ASSERT_NE(descriptor.Get(), nullptr);
        std::string problem;
        EXPECT_EQ(Telvora::TrustedSecurity(descriptor.Get(), c.userOnly, problem), c.trusted);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

} // namespace
