#pragma once
// Windows only: who owns a file or folder and who may change it. What the
// updater keeps or obeys must belong to the user, the administrators or the
// system, and nobody else may be allowed to change it.
#include <windows.h>

#include <string>

namespace Telvora {

// The user running this process, the administrators, the system and the
// installer service: the only ones that may own or change what is trusted.
bool IsTrustedSid(PSID sid);

// Whether the security descriptor's owner is trusted and its DACL lets nobody
// else write, append, delete or change the rights. When `userOnly`, the owner
// must be the user running this process itself (or the administrators, the
// default owner for an elevated user). False with `problem` otherwise.
bool TrustedSecurity(PSECURITY_DESCRIPTOR descriptor, bool userOnly, std::string& problem);

// Whether the open file's owner (READ_CONTROL needed) is trusted; false with
// `problem` ("it belongs to another user") otherwise.
bool TrustedOwner(HANDLE handle, std::string& problem);

// The same as TrustedSecurity for an open handle (which needs READ_CONTROL) or a wide path.
bool TrustedHandle(HANDLE handle, bool userOnly, std::string& problem);
bool TrustedPath(const std::wstring& path, bool userOnly, std::string& problem);

} // namespace Telvora
