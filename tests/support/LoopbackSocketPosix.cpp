/*
 * Implements the loopback socket with BSD calls on a descriptor kept in the handle. Listen(),
 * Connect() and Accept() each return an object that owns its descriptor, and Close() gives it up.
 * Failed system calls return -1, the same value as kInvalid, so their result can be stored
 * directly and tested with Valid().
 */
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace TestSupport {
namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address are stored in network byte order.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

LoopbackSocket LoopbackSocket::Listen()
{
    // Close-on-exec keeps programs started by the tests from inheriting the socket and holding the
    // port or connection open.
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the system choose a free one, which Port() then reads back.
    sockaddr_in address = Loopback(0);
    // The checks stop at the first failure, so an invalid descriptor is never bound. On a throw
    // the local object closes what was opened.
    if (!socket.Valid() || bind(static_cast<int>(socket.handle), reinterpret_cast<sockaddr*>(&address),
                                sizeof(address)) != 0 ||
        listen(static_cast<int>(socket.handle), 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    return socket;
}

LoopbackSocket LoopbackSocket::Connect(int port)
{
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(port);
    // Closing resets the handle, which is how the caller learns that nothing accepted.
    if (socket.Valid() &&
        connect(static_cast<int>(socket.handle), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        socket.Close();
    return socket;
}

void LoopbackSocket::Close()
{
    if (Valid())
        close(static_cast<int>(handle));
    // Makes a second call harmless, such as the destructor's after Connect() failed.
    handle = kInvalid;
}

int LoopbackSocket::Port() const
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

bool LoopbackSocket::WaitReadable(int milliseconds) const
{
    // A hang-up or error also counts as readable, and Receive() then reports it; a timeout or a
    // failed poll gives false.
    pollfd entry{static_cast<int>(handle), POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

LoopbackSocket LoopbackSocket::Accept() const
{
    return LoopbackSocket(accept4(static_cast<int>(handle), nullptr, nullptr, SOCK_CLOEXEC));
}

long LoopbackSocket::Receive(char* buffer, size_t size) const
{
    return static_cast<long>(recv(static_cast<int>(handle), buffer, size, 0));
}

bool LoopbackSocket::SendAll(const std::string& bytes) const
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // May take only part: if 10 of 25 bytes go, the next round sends the other 15.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = send(static_cast<int>(handle), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool LoopbackSocket::SendWithoutWaiting(const std::string& bytes) const
{
    // A full send buffer counts as success although nothing was sent, since the peer is still
    // there.
    return send(static_cast<int>(handle), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 ||
           errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace TestSupport
