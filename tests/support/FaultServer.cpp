#include "support/FaultServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {
namespace {

// Waits until `fd` is readable, at most `milliseconds`.
bool Readable(int fd, int milliseconds)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the client went away; nothing to do for a test server
        sent += static_cast<size_t>(n);
    }
}

} // namespace

std::string RawResponse(const std::string& statusLine, const std::vector<std::string>& headers, const std::string& body)
{
    std::string raw = "HTTP/1.1 " + statusLine + "\r\n";
    for (const std::string& header : headers)
        raw += header + "\r\n";
    return raw + "\r\n" + body;
}

FaultServer::FaultServer(FaultReply scripted, FaultTrickle endless)
    : reply(std::move(scripted)), trickle(std::move(endless))
{
    listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        throw std::runtime_error("fault server cannot listen");
    }
    port = ntohs(address.sin_port);
    thread = std::thread([this] { Serve(); });
}

FaultServer::~FaultServer()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    close(listener);
}

std::string FaultServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

std::vector<std::string> FaultServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

void FaultServer::Serve()
{
    // Short polls so that the destructor is never kept waiting for a client.
    while (!stopping) {
        if (!Readable(listener, 50))
            continue;
        int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        Answer(connection);
        close(connection);
    }
}

void FaultServer::Answer(int connection)
{
    // Read the request head: up to the blank line, 64 KiB or 5 seconds.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping &&
           std::chrono::steady_clock::now() < deadline) {
        if (!Readable(connection, 50))
            continue;
        char buffer[4096];
        ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(head);
    }
    SendAll(connection, reply.raw);
    const auto end = std::chrono::steady_clock::now() + reply.holdOpen;
    std::unique_lock<std::mutex> lock(mutex);
    if (trickle.bytes.empty() || trickle.every.count() <= 0) {
        wake.wait_until(lock, end, [this] { return stopping.load(); });
        return;
    }
    while (!wake.wait_for(lock, trickle.every, [this] { return stopping.load(); }) &&
           std::chrono::steady_clock::now() < end) {
        // Never blocks: a client that stopped reading must not keep the server from stopping.
        if (send(connection, trickle.bytes.data(), trickle.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK)
            return;
    }
}

} // namespace TestSupport
