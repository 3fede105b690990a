#pragma once
// A TCP socket on 127.0.0.1 for the test servers and port probes, closed with
// its owner.
#include <cstddef>
#include <cstdint>
#include <string>

namespace TestSupport {

class LoopbackSocket
{
public:
    // Listening on a free port of 127.0.0.1; throws when that fails.
    static LoopbackSocket Listen();
    // Connected to 127.0.0.1:`port`; not Valid() when nothing accepts there.
    static LoopbackSocket Connect(int port);

    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool Valid() const { return handle != kInvalid; }
    // The local port.
    int Port() const;
    // Whether it becomes readable (or, listening, has a connection) within `milliseconds`.
    bool WaitReadable(int milliseconds) const;
    // The next connection of a listening socket (not Valid() on failure).
    LoopbackSocket Accept() const;
    // Bytes read into `buffer`; 0 or less when the peer closed or on an error.
    long Receive(char* buffer, size_t size) const;
    // Sends everything, blocking; false when the peer went away.
    bool SendAll(const std::string& bytes) const;
    // Sends what fits without blocking; false only when the peer went away.
    bool SendWithoutWaiting(const std::string& bytes) const;

private:
    static constexpr std::intptr_t kInvalid = -1;
    explicit LoopbackSocket(std::intptr_t h) : handle(h) {}
    void Close();

    std::intptr_t handle = kInvalid;
};

} // namespace TestSupport
