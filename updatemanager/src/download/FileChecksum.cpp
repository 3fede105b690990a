/*
 * Computes hexadecimal digests of a file in 8192-byte blocks, so memory use does not grow with the
 * file. The path version opens the file itself, while the SafeFile versions share one loop that
 * reads by offset and can feed several engines in a single pass. A failed read throws, so a
 * partial digest is not returned.
 */
#include "download/FileChecksum.h"

#include "common/FileStream.h"
#include "common/PathText.h"
#include "common/SafeFile.h"

#include <Poco/Crypto/DigestEngine.h>
#include <fstream>
#include <initializer_list>
#include <stdexcept>

namespace Telvora {
namespace UpdateManager {

std::string FileMd5(const boost::filesystem::path& path)
{
    std::ifstream file;
    OpenInputFile(file, Utf8FromPath(path), std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + Utf8FromPath(path));
    // OpenSSL's MD5 (through POCO Crypto) hashes about a fifth faster than POCO's own MD5Engine.
    Poco::Crypto::DigestEngine engine("MD5");
    char buffer[8192];
    while (file) {
        // The last read usually comes up short and fails the stream, so gcount tells what to hash:
        // 10000 bytes arrive as 8192, then 1808.
        file.read(buffer, sizeof(buffer));
        if (file.gcount() > 0)
            engine.update(buffer, static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end sets failbit too, so only badbit marks a real read error.
    if (file.bad())
        throw std::runtime_error("cannot read " + Utf8FromPath(path));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

namespace {

// Hands every byte of the open file, from its first, to each of the engines.
void DigestFile(const SafeFile& file, std::initializer_list<Poco::DigestEngine*> engines)
{
    char buffer[8192];
    int64_t offset = 0;
    for (;;) {
        const int64_t n = file.ReadAt(offset, buffer, sizeof(buffer));
        if (n < 0)
            throw std::runtime_error("cannot read the file");
        if (n == 0)
            break;
        for (Poco::DigestEngine* engine : engines)
            engine->update(buffer, static_cast<std::size_t>(n));
        // Advances by what was read, so a short read skips nothing.
        offset += n;
    }
}

} // namespace

std::string FileMd5(const SafeFile& file)
{
    Poco::Crypto::DigestEngine md5("MD5");
    DigestFile(file, {&md5});
    return Poco::DigestEngine::digestToHex(md5.digest());
}

FileDigests FileMd5AndSha256(const SafeFile& file)
{
    Poco::Crypto::DigestEngine md5("MD5");
    Poco::Crypto::DigestEngine sha256("SHA256");
    DigestFile(file, {&md5, &sha256});
    FileDigests digests;
    digests.md5 = Poco::DigestEngine::digestToHex(md5.digest());
    digests.sha256 = Poco::DigestEngine::digestToHex(sha256.digest());
    return digests;
}

} // namespace UpdateManager
} // namespace Telvora
