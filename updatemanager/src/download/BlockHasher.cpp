#include "download/BlockHasher.h"

#include <Poco/DigestEngine.h>

namespace Telvora {
namespace UpdateManager {

BlockHasher::BlockHasher() : engine("MD5"), sha256("SHA256"), worker([this] { Run(); }) {}

BlockHasher::~BlockHasher()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void BlockHasher::Submit(const char* data, std::size_t size)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return pending == nullptr; });
    pending = data;
    pendingSize = size;
    guard.unlock();
    changed.notify_all();
}

void BlockHasher::Wait()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return pending == nullptr; });
}

std::string BlockHasher::HexDigest()
{
    Wait();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string BlockHasher::Sha256HexDigest()
{
    Wait();
    return Poco::DigestEngine::digestToHex(sha256.digest());
}

void BlockHasher::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return pending != nullptr || stopping; });
        if (pending == nullptr)
            return; // stopping with nothing in flight
        const char* data = pending;
        const std::size_t size = pendingSize;
        guard.unlock();
        engine.update(data, size);
        sha256.update(data, size);
        guard.lock();
        pending = nullptr;
        changed.notify_all();
    }
}

} // namespace UpdateManager
} // namespace Telvora
