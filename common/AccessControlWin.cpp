/*
 * Judges whether a file object belongs to, and can be changed by, only a short list of accounts:
 * the current user, Administrators, LocalSystem and the TrustedInstaller service. TrustedHandle
 * and TrustedPath fetch the owner and access list and pass them through TrustedResult to
 * TrustedSecurity, which does the judging; TrustedOwner looks at the owner alone. A refusal leaves
 * its reason in `problem` as a clause starting with "it" or "its", or "others" or "everybody", for
 * the caller to build a message from. On success `problem` is left as it was.
 */
#include "common/win/AccessControl.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace Telvora {
namespace {

// The process's user SID, read once.
PSID CurrentUser()
{
    // The static runs the lambda on the first call only, and a failure is kept as well: the vector
    // stays empty, CurrentUser returns null and IsUser then matches nobody.
    static const std::vector<BYTE> user = [] {
        std::vector<BYTE> sid;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return sid;
        DWORD size = 0;
        // This call is meant to fail; it only reports the size the buffer needs.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            // The SID lies inside `buffer`, so its bytes are copied out before the buffer goes
            // away.
            const PSID found = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
            sid.assign(static_cast<BYTE*>(found), static_cast<BYTE*>(found) + GetLengthSid(found));
        }
        CloseHandle(token);
        return sid;
    }();
    return user.empty() ? nullptr : const_cast<BYTE*>(user.data());
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

bool IsUser(PSID sid)
{
    const PSID user = CurrentUser();
    return user != nullptr && EqualSid(sid, user);
}

// NT SERVICE\TrustedInstaller, which owns the system's own files.
bool IsInstallerService(PSID sid)
{
    PSID installer = nullptr;
    // The call allocates the SID, hence the LocalFree below. If the conversion fails, the account
    // counts as not being the service, which is the stricter answer.
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return false;
    const bool same = EqualSid(sid, installer) != FALSE;
    LocalFree(installer);
    return same;
}

// Rights that change an object or what it holds.
const ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                  FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

// Used for messages only, so a failed conversion gives a general phrase instead of an error.
std::string SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "an unknown account";
    std::string narrow;
    for (const wchar_t* c = text; *c != L'\0'; ++c)
        narrow.push_back(static_cast<char>(*c)); // a SID's text is ASCII
    LocalFree(text);
    return narrow;
}

} // namespace

bool IsTrustedSid(PSID sid)
{
    // The validity test comes first because the comparisons after it need a well-formed SID.
    return sid != nullptr && IsValidSid(sid) &&
           (IsUser(sid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsInstallerService(sid));
}

// `userOnly` narrows the choice of owner only: LocalSystem is then refused as owner, yet an access
// entry that lets it write still passes. The owner is checked before the list because an owner can
// normally rewrite the access list whatever it says.
bool TrustedSecurity(PSECURITY_DESCRIPTOR descriptor, bool userOnly, std::string& problem)
{
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    // The call can succeed and still give a null owner, when the descriptor holds none.
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || owner == nullptr) {
        problem = "its owner cannot be read";
        return false;
    }
    const bool ownerTrusted =
        userOnly ? IsUser(owner) || IsWellKnown(owner, WinBuiltinAdministratorsSid) : IsTrustedSid(owner);
    if (!ownerTrusted) {
        problem = "it belongs to another user (" + SidText(owner) + ")";
        return false;
    }
    BOOL present = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted)) {
        problem = "its access rights cannot be read";
        return false;
    }
    // A missing or null list grants everybody full access. An empty list is the opposite: it
    // grants nothing, so the loop below finds no entry and the result is true.
    if (!present || dacl == nullptr) {
        problem = "everybody may change it (no access list)";
        return false;
    }
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) {
            problem = "its access rights cannot be read";
            return false;
        }
        // Every entry begins with an ACE_HEADER, so its type can be read before the cast to a
        // specific entry.
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Entries only handed down to what is made inside grant nothing here;
        // a denial never grants.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // SidStart is the first part of the SID, which is stored in the entry itself.
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // One change right is enough to refuse: Everyone with FILE_GENERIC_READ passes, but with
        // FILE_APPEND_DATA added it does not. CREATOR OWNER is a placeholder that inheritance
        // replaces with the creator's SID, not an account of its own.
        if ((allowed->Mask & kChangeRights) != 0 && !IsTrustedSid(sid) && !IsWellKnown(sid, WinCreatorOwnerSid)) {
            problem = "others may change it (" + SidText(sid) + ")";
            return false;
        }
    }
    return true;
}

namespace {

// What GetSecurityInfo or GetNamedSecurityInfoW gave: checked, then freed.
bool TrustedResult(DWORD result, PSECURITY_DESCRIPTOR descriptor, bool userOnly, std::string& problem)
{
    // A failed call hands over no descriptor, so there is nothing to free here.
    if (result != ERROR_SUCCESS) {
        problem = "its rights cannot be read (error " + std::to_string(result) + ")";
        return false;
    }
    const bool trusted = TrustedSecurity(descriptor, userOnly, problem);
    LocalFree(descriptor);
    return trusted;
}

} // namespace

bool TrustedOwner(HANDLE handle, std::string& problem)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                         nullptr, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        problem = "its owner cannot be read (error " + std::to_string(result) + ")";
        return false;
    }
    // `owner` points into `descriptor`, so the check and the message text have to come before
    // LocalFree.
    const bool trusted = IsTrustedSid(owner);
    if (!trusted)
        problem = "it belongs to another user (" + SidText(owner) + ")";
    LocalFree(descriptor);
    return trusted;
}

// The handle must have been opened with READ_CONTROL, or the owner and access list cannot be read
// and the answer is false.
bool TrustedHandle(HANDLE handle, bool userOnly, std::string& problem)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, nullptr, nullptr, &descriptor);
    return TrustedResult(result, descriptor, userOnly, problem);
}

// Makes the same check as TrustedHandle, but by name, for a caller that has no open handle.
bool TrustedPath(const std::wstring& path, bool userOnly, std::string& problem)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, nullptr, nullptr, &descriptor);
    return TrustedResult(result, descriptor, userOnly, problem);
}

} // namespace Telvora
