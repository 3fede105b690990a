/*
 * Runs one thread that takes loopback connections one at a time, reads each request head, stores
 * it and plays back the scripted bytes. The constructor starts the thread; the destructor sets the
 * stop flag, wakes the thread and joins it. The mutex guards the stored heads, and waits on the
 * condition variable release it, so a long hold neither blocks Requests() nor delays stopping.
 */
#include "support/FaultServer.h"

#include <stdexcept>

namespace TestSupport {

std::string RawResponse(const std::string& statusLine, const std::vector<std::string>& headers, const std::string& body)
{
    std::string raw = "HTTP/1.1 " + statusLine + "\r\n";
    for (const std::string& header : headers)
        raw += header + "\r\n";
    // The last header line already ends in CRLF, so one more makes the blank line before the body.
    return raw + "\r\n" + body;
}

FaultServer::FaultServer(FaultReply scripted, FaultTrickle endless)
    : reply(std::move(scripted)), trickle(std::move(endless))
{
    // The member initialiser has already made the socket listen, so the port is known and clients
    // can connect before the thread runs.
    port = listener.Port();
    thread = std::thread([this] { Serve(); });
}

FaultServer::~FaultServer()
{
    {
        // Set under the mutex, so that a waiter cannot test the flag, miss the notification and
        // sleep on until its deadline.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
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
        if (!listener.WaitReadable(50))
            continue;
        const LoopbackSocket connection = listener.Accept();
        if (connection.Valid())
            Answer(connection);
    }
}

void FaultServer::Answer(const LoopbackSocket& connection)
{
    // Read the request head: up to the blank line, 64 KiB or 5 seconds.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping &&
           std::chrono::steady_clock::now() < deadline) {
        if (!connection.WaitReadable(50))
            continue;
        char buffer[4096];
        const long n = connection.Receive(buffer, sizeof(buffer));
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    {
        // A head cut short by the size, time or stop limit is stored too; one whose client closed
        // early is not.
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(head);
    }
    if (reply.byteEvery.count() > 0) {
        TrickleReply(connection);
        return;
    }
    // A client that went away is nothing to act on for a test server.
    connection.SendAll(reply.raw);
    const auto end = std::chrono::steady_clock::now() + reply.holdOpen;
    std::unique_lock<std::mutex> lock(mutex);
    if (trickle.bytes.empty() || trickle.every.count() <= 0) {
        wake.wait_until(lock, end, [this] { return stopping.load(); });
        return;
    }
    while (!wake.wait_for(lock, trickle.every, [this] { return stopping.load(); }) &&
           std::chrono::steady_clock::now() < end) {
        // Never blocks: a client that stopped reading must not keep the server from stopping.
        if (!connection.SendWithoutWaiting(trickle.bytes))
            return;
    }
}

void FaultServer::TrickleReply(const LoopbackSocket& connection)
{
    // Counted from before the first byte: with byteEvery 100 ms and holdOpen 250 ms, about two
    // bytes go out and the rest is dropped.
    const auto end = std::chrono::steady_clock::now() + reply.holdOpen;
    std::unique_lock<std::mutex> lock(mutex);
    for (const char byte : reply.raw) {
        if (wake.wait_for(lock, reply.byteEvery, [this] { return stopping.load(); }) ||
            std::chrono::steady_clock::now() >= end)
            return;
        if (!connection.SendWithoutWaiting(std::string(1, byte)))
            return;
    }
    wake.wait_until(lock, end, [this] { return stopping.load(); });
}

} // namespace TestSupport
