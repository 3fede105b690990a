#pragma once
// MD5 and SHA-256 of a sequence of blocks, computed on a thread of its own so that hashing
// overlaps the caller's next network read and file write. One block is in
// flight at a time: Submit waits for the previous one.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include <Poco/Crypto/DigestEngine.h>

namespace Telvora {
namespace UpdateManager {

class BlockHasher
{
public:
    BlockHasher();
    // Finishes the block in flight, then ends the thread.
    ~BlockHasher();
    BlockHasher(const BlockHasher&) = delete;
    BlockHasher& operator=(const BlockHasher&) = delete;

    // Hands over the next block. The bytes must stay unchanged until the next
    // Submit, Wait or HexDigest returns.
    void Submit(const char* data, std::size_t size);
    // Returns once every submitted block is hashed.
    void Wait();
    // The MD5 digest of all submitted blocks, 32 lower-case hexadecimal digits.
    std::string HexDigest();
    // Their SHA-256 digest, 64 lower-case hexadecimal digits.
    std::string Sha256HexDigest();

private:
    void Run();

    Poco::Crypto::DigestEngine engine;
    // Fed the same blocks: a signed release names the file by its SHA-256.
    Poco::Crypto::DigestEngine sha256;
    std::mutex lock;
    std::condition_variable changed;
    const char* pending = nullptr;
    std::size_t pendingSize = 0;
    bool stopping = false;
    // Last, so that it starts after and stops before the members it uses.
    std::thread worker;
};

} // namespace UpdateManager
} // namespace Telvora
