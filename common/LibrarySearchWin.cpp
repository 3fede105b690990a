/*
 * Limits the default DLL search of the process to System32 and the application's folder, and
 * returns false when that fails.
 */
#include "common/LibrarySearch.h"

#include <windows.h>

namespace Telvora {

bool HardenLibrarySearch()
{
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR) != FALSE)
        return true;
    SetDllDirectoryW(L"");
    return false;
}

} // namespace Telvora
