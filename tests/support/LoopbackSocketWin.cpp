#include "support/LoopbackSocket.h"

#include <winsock2.h>

#include <stdexcept>
#include <utility>

namespace TestSupport {
namespace {

// Winsock must be started once per process before the first socket.
void StartWinsock()
{
    struct Session
    {
        Session()
        {
            WSADATA data;
            WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~Session() { WSACleanup(); }
    };
    // Constructed by the first call only; WSACleanup runs when statics are destroyed at process
    // exit.
    static Session session;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

SOCKET Raw(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

std::intptr_t NewSocket()
{
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}

} // namespace

LoopbackSocket LoopbackSocket::Listen()
{
    LoopbackSocket socket(NewSocket());
    sockaddr_in address = Loopback(0);
    // Port 0 lets bind pick a free port, which Port() reads back; the || order keeps bind and
    // listen off an invalid handle.
    if (!socket.Valid() ||
        bind(Raw(socket.handle), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR ||
        listen(Raw(socket.handle), 8) == SOCKET_ERROR)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    return socket;
}

LoopbackSocket LoopbackSocket::Connect(int port)
{
    LoopbackSocket socket(NewSocket());
    sockaddr_in address = Loopback(port);
    // A refused connection yields a closed socket, not an exception, so callers must check
    // Valid().
    if (socket.Valid() &&
        connect(Raw(socket.handle), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR)
        socket.Close();
    return socket;
}

void LoopbackSocket::Close()
{
    if (Valid())
        closesocket(Raw(handle));
    handle = kInvalid;
}

int LoopbackSocket::Port() const
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (getsockname(Raw(handle), reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

bool LoopbackSocket::WaitReadable(int milliseconds) const
{
    WSAPOLLFD entry{Raw(handle), POLLRDNORM, 0};
    // A timeout gives 0 and a failure -1, both false; a hang-up counts as readable, so Receive may
    // then return 0.
    return WSAPoll(&entry, 1, milliseconds) > 0;
}

LoopbackSocket LoopbackSocket::Accept() const
{
    const SOCKET s = accept(Raw(handle), nullptr, nullptr);
    return LoopbackSocket(s == INVALID_SOCKET ? kInvalid : static_cast<std::intptr_t>(s));
}

long LoopbackSocket::Receive(char* buffer, size_t size) const
{
    return recv(Raw(handle), buffer, static_cast<int>(size), 0);
}

bool LoopbackSocket::SendAll(const std::string& bytes) const
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part: if it takes 6 of 10 bytes, the next round starts at offset 6
        // with 4 left.
        const int n = send(Raw(handle), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool LoopbackSocket::SendWithoutWaiting(const std::string& bytes) const
{
    // Non-blocking just for this call, so a client that stopped reading cannot hold us.
    u_long on = 1;
    u_long off = 0;
    ioctlsocket(Raw(handle), FIONBIO, &on);
    const int n = send(Raw(handle), bytes.data(), static_cast<int>(bytes.size()), 0);
    // Read the error before the next ioctlsocket call can replace it. A full send buffer does not
    // count as gone, nor does a partial send, whose remaining bytes are dropped.
    const bool gone = n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
    ioctlsocket(Raw(handle), FIONBIO, &off);
    return !gone;
}

} // namespace TestSupport
