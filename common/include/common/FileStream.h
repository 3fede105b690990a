#pragma once
// Opening a standard file stream by a UTF-8 path (on Windows through the
// UTF-16 name: a narrow name would be read in the ANSI code page).
#include <fstream>
#include <string>

namespace Telvora {

// As std::ifstream::open; the stream is left failed when it cannot be opened.
void OpenInputFile(std::ifstream& file, const std::string& path, std::ios::openmode mode = std::ios::in);

} // namespace Telvora
