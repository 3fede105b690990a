#pragma once
// A loopback HTTP server that answers every request with scripted raw bytes, for
// the faults a real web server does not produce: a connection closed part way
// through a body, no Content-Length, a broken Content-Range, a stall, a head
// or body that trickles in, a body that is not what its type says.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackSocket.h"

namespace TestSupport {

struct FaultReply
{
    // Sent as is once the request head has been read.
    std::string raw;
    // How long the connection stays open after `raw` was sent before the server
    // closes it (a stall when the bytes promise more than they deliver).
    std::chrono::milliseconds holdOpen{0};
    // When above 0, `raw` goes out one byte at a time at this pace instead (a
    // head that trickles in), for no longer than `holdOpen`.
    std::chrono::milliseconds byteEvery{0};
};

// Bytes sent again and again after the reply, for as long as the connection is
// held open: a body that never ends, fast or slow.
struct FaultTrickle
{
    std::string bytes;
    std::chrono::milliseconds every{0};
};

// "HTTP/1.1 <status>\r\n" + each header line + "\r\n" + blank line + body. No
// header is added: pass "Content-Length: ..." yourself when you want one.
std::string RawResponse(const std::string& statusLine, const std::vector<std::string>& headers,
                        const std::string& body = "");

class FaultServer
{
public:
    explicit FaultServer(FaultReply reply, FaultTrickle trickle = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int Port() const { return port; }
    std::string BaseUrl() const; // "http://127.0.0.1:<port>"
    // Request heads received so far, oldest first.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(const LoopbackSocket& connection);
    // Sends `reply.raw` byte by byte at its pace, then holds the connection open.
    void TrickleReply(const LoopbackSocket& connection);

    const FaultReply reply;
    const FaultTrickle trickle;
    LoopbackSocket listener = LoopbackSocket::Listen();
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> requests;
    std::thread thread; // last: started once everything above is ready
};

} // namespace TestSupport
