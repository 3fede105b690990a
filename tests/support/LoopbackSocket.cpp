#include "support/LoopbackSocket.h"

#include <utility>

// Ownership of the handle is the same on every platform; opening, closing and
// the transfers are in the platform's file.
namespace TestSupport {

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle(std::exchange(other.handle, kInvalid)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept
{
    std::swap(handle, other.handle);
    return *this;
}

LoopbackSocket::~LoopbackSocket() { Close(); }

} // namespace TestSupport
