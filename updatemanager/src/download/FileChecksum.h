#pragma once
#include <boost/filesystem/path.hpp>
#include <string>

namespace Telvora {
class SafeFile;

namespace UpdateManager {

// MD5 digest of a file as 32 lower-case hexadecimal digits, read in 8192-byte
// blocks. Throws std::runtime_error when the file cannot be read.
std::string FileMd5(const boost::filesystem::path& path);
// The same through an open file, from its first byte, whatever path it has now.
std::string FileMd5(const SafeFile& file);

// MD5 and SHA-256 of an open file, read once from its first byte.
struct FileDigests
{
    std::string md5;
    std::string sha256;
};
FileDigests FileMd5AndSha256(const SafeFile& file);

} // namespace UpdateManager
} // namespace Telvora
