#pragma once
// A destination that lends the HTTP client its own memory for the next body
// bytes, so that a large body is received from the socket straight into the
// blocks its owner writes and hashes, with no copy on the way.
#include <cstddef>
#include <cstdint>

namespace Telvora {
namespace UpdateManager {

class BodyBuffer
{
public:
    virtual ~BodyBuffer() = default;

    // Room for the next bytes, `size` set to its length; null (and 0) when no
    // more bytes can be taken, e.g. after a write failed.
    virtual char* Space(std::size_t& size) = 0;
    // The first `count` bytes of the last room given (count <= its size) now
    // hold body bytes.
    virtual void Commit(std::size_t count) = 0;
    // Position after the committed bytes, counted as a stream's tellp would be.
    virtual int64_t Position() const = 0;
};

} // namespace UpdateManager
} // namespace Telvora
