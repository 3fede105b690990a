#include "common/FileStream.h"

#include "common/win/WidePath.h"

namespace Telvora {

void OpenInputFile(std::ifstream& file, const std::string& path, std::ios::openmode mode)
{
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        file.setstate(std::ios::failbit);
        return;
    }
    // libstdc++ on Windows opens a wide name with _wfopen.
    file.open(wide.c_str(), mode);
}

} // namespace Telvora
