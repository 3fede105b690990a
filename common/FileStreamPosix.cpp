/*
 * Opens an input file by its path bytes, with no conversion.
 */
#include "common/FileStream.h"

namespace Telvora {

void OpenInputFile(std::ifstream& file, const std::string& path, std::ios::openmode mode)
{
    file.open(path, mode);
}

} // namespace Telvora
