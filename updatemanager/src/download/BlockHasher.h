#pragma once
// MD5 and SHA-256 of a sequence of blocks, each computed on a thread of its own,
// so that the two digests run side by side and overlap the caller's next
// network read and file write. One block is in flight at a time: Submit waits
// until both digests are done with the previous one.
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
    // One digest fed on its own thread, one block at a time.
    class DigestThread
    {
    public:
        explicit DigestThread(const std::string& algorithm);
        // Finishes the block in flight, then ends the thread.
        ~DigestThread();
        DigestThread(const DigestThread&) = delete;
        DigestThread& operator=(const DigestThread&) = delete;

        void Submit(const char* data, std::size_t size);
        void Wait();
        std::string HexDigest();

    private:
        void Run();

        Poco::Crypto::DigestEngine engine;
        std::mutex lock;
        std::condition_variable changed;
        const char* pending = nullptr;
        std::size_t pendingSize = 0;
        bool stopping = false;
        // Last, so that it starts after and stops before the members it uses.
        std::thread worker;
    };

    DigestThread md5;
    // Fed the same blocks: a signed release names the file by its SHA-256.
    DigestThread sha256;
};

} // namespace UpdateManager
} // namespace Telvora
