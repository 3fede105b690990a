/*
 * Gets a file's version through the Windows version API: first the size of the version data, then
 * the data block, then its root value, whose two 32-bit halves FormatFileVersion turns into text.
 */
#include "common/FileVersion.h"

#include "common/PeVersionReader.h"
#include "common/win/WidePath.h"

#include <vector>
#include <windows.h>

namespace Telvora {

bool ReadFileVersion(const std::string& path, std::string& version)
{
    const std::wstring widePath = WidePath(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(widePath.c_str(), 0, size, block.data()))
        return false;
    // fixed will point into block, so it is valid only as long as that vector lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    FixedFileVersion fileVersion;
    fileVersion.fileVersionMS = fixed->dwFileVersionMS;
    fileVersion.fileVersionLS = fixed->dwFileVersionLS;
    version = FormatFileVersion(fileVersion);
    return true;
}

} // namespace Telvora
