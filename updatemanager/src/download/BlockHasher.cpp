/*
 * Feeds each block to two worker threads, one per digest, through a one-slot handoff. A non-null
 * `pending` marks the slot as taken; the caller fills it and the worker clears it, both signalling
 * through `changed`.
 */
#include "download/BlockHasher.h"

#include <Poco/DigestEngine.h>

namespace Telvora {
namespace UpdateManager {

BlockHasher::BlockHasher() : md5("MD5"), sha256("SHA256") {}

void BlockHasher::Submit(const char* data, std::size_t size)
{
    md5.Submit(data, size);
    sha256.Submit(data, size);
}

void BlockHasher::Wait()
{
    md5.Wait();
    sha256.Wait();
}

std::string BlockHasher::HexDigest() { return md5.HexDigest(); }

std::string BlockHasher::Sha256HexDigest() { return sha256.HexDigest(); }

BlockHasher::DigestThread::DigestThread(const std::string& algorithm) : engine(algorithm), worker([this] { Run(); })
{
}

BlockHasher::DigestThread::~DigestThread()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void BlockHasher::DigestThread::Submit(const char* data, std::size_t size)
{
    std::unique_lock<std::mutex> guard(lock);
    // Waits for this digest's previous block only; `data` must not be null, since null means the
    // slot is free.
    changed.wait(guard, [this] { return pending == nullptr; });
    pending = data;
    pendingSize = size;
    guard.unlock();
    changed.notify_all();
}

void BlockHasher::DigestThread::Wait()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return pending == nullptr; });
}

std::string BlockHasher::DigestThread::HexDigest()
{
    // The worker touches `engine` only while a block is pending, so after this wait it can be read
    // here without the lock.
    Wait();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

void BlockHasher::DigestThread::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return pending != nullptr || stopping; });
        // Tested instead of `stopping`, so a block handed over just before destruction is still
        // hashed.
        if (pending == nullptr)
            return; // stopping with nothing in flight
        const char* data = pending;
        const std::size_t size = pendingSize;
        guard.unlock();
        engine.update(data, size);
        guard.lock();
        // Cleared only after the update, because this is what lets the caller reuse the buffer.
        pending = nullptr;
        changed.notify_all();
    }
}

} // namespace UpdateManager
} // namespace Telvora
