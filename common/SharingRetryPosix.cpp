#include "common/SharingRetry.h"

#include <cerrno>
#include <cstring>

namespace Telvora {

bool IsSharingViolation(SystemError error)
{
    // EBUSY: the file or its folder is in use by the system (a mount point, a
    // swap file); ETXTBSY: a program that is running cannot be opened for writing.
    return error == static_cast<SystemError>(EBUSY) || error == static_cast<SystemError>(ETXTBSY);
}

SystemError LastSystemError()
{
    return static_cast<SystemError>(errno);
}

std::string SystemErrorText(SystemError error)
{
    const char* text = std::strerror(static_cast<int>(error));
    return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(error);
}

} // namespace Telvora
