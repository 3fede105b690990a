/*
 * Reads a path's access list, merges in an entry for Everyone and writes the result back. Changing
 * the owner is not attempted; the caller gets the reason as text.
 */
#include "support/FolderRights.h"

#include <windows.h>

#include <aclapi.h>

#include <stdexcept>

namespace TestSupport {

void LetEveryoneWrite(const boost::filesystem::path& path)
{
    // The existing entries stay; one more lets Everyone do anything.
    PACL oldDacl = nullptr;
    // Owns the memory oldDacl points into, so it must outlive the merge below.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &oldDacl, nullptr, &descriptor) != ERROR_SUCCESS)
        throw std::runtime_error("cannot read the rights of " + path.string());
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = GRANT_ACCESS;
    // The entry covers this path alone; what is created later in a folder does not inherit it.
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL newDacl = nullptr;
    const DWORD made = SetEntriesInAclW(1, &access, oldDacl, &newDacl);
    // Carries the first error past the clean-up: when the merge fails the write is skipped, and
    // the throw comes only after all three allocations are released.
    DWORD set = made;
    if (made == ERROR_SUCCESS)
        set = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, newDacl, nullptr);
    // Still null when the merge failed, which LocalFree accepts.
    LocalFree(newDacl);
    FreeSid(everyone);
    LocalFree(descriptor);
    if (set != ERROR_SUCCESS)
        throw std::runtime_error("cannot let everyone write " + path.string() + " (error " + std::to_string(set) +
                                 ")");
}

std::string GiveToAnotherUser(const boost::filesystem::path&)
{
    return "giving a file to another account needs the restore privilege, which the tests do not take";
}

} // namespace TestSupport
