#pragma once
// The ".confirm" file beside a downloaded installer: JSON with the installer's
// "size", its MD5 "checksum" and, for a signed release, its "sha256". Its
// presence, with a size that matches the file, marks a complete and verified
// download. The one place that reads and writes it.
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/SharingRetry.h"

namespace Telvora {
namespace UpdateManager {

struct ConfirmFileContent
{
    // 0 when the file holds no number under "size" (a string or a number are
    // both accepted; an object or array is not).
    int64_t size = 0;
    std::string checksum; // "" when absent
    std::string sha256;   // "" when absent
};

// Raised when a file could not be opened because another program held it.
class FileHeld : public std::runtime_error
{
public:
    FileHeld(const boost::filesystem::path& file, SystemError error, const std::string& problem)
        : std::runtime_error(problem), file(file), error(error)
    {
    }
    boost::filesystem::path file;
    SystemError error;
};

// The installer path with ".confirm" appended.
boost::filesystem::path ConfirmFilePathOf(const boost::filesystem::path& installerPath);

// A wait for a held file as long as the default sharing policy allows.
constexpr std::chrono::milliseconds kDefaultSharingWait{-1};

// Reads a confirm file, waiting at most `wait` for a program that holds it
// (then FileHeld). Throws std::exception when it is missing, cannot be read,
// is not JSON, or is too large or too deeply nested to be one of ours. Only
// read, never written: a link there is judged by what it holds.
ConfirmFileContent ReadConfirmFile(const boost::filesystem::path& confirmPath, std::chrono::milliseconds wait);

// Writes `content` to the confirm file, replacing what it held; "sha256" only
// when there is one. Opened without following a link, waiting at most `wait`
// for a program that holds it (then FileHeld, with nothing written). Throws
// std::exception on any other failure; `touched` then tells whether the file
// was opened for writing (and may hold a part of what was written).
void WriteConfirmFile(const boost::filesystem::path& confirmPath, const ConfirmFileContent& content,
                      std::chrono::milliseconds wait, bool& touched);

} // namespace UpdateManager
} // namespace Telvora
