// libFuzzer target: the HTTP response head and body handling (status line,
// headers, Content-Length, Content-Range, chunked bodies) of HttpClient. A
// loopback server thread answers each request with the fuzz bytes and closes
// the connection, so every input ends without waiting for the time-out. The
// first byte chooses the resume offset, so that ranged answers are checked
// against a request that asked for them.
#include "http/HttpClient.h"

#include <arpa/inet.h>
#include <boost/log/core.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// One reply at a time: the fuzzer calls the target from one thread and the
// client sends one request per input.
class ReplyServer
{
public:
    ReplyServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    int Port() const { return port; }

    void SetReply(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(bytes);
    }

private:
    void Serve()
    {
        for (;;) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            ReadHead(connection);
            std::string bytes;
            {
                std::lock_guard<std::mutex> lock(mutex);
                bytes = reply;
            }
            for (size_t sent = 0; sent < bytes.size();) {
                const ssize_t count = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<size_t>(count);
            }
            shutdown(connection, SHUT_WR);
            // Lets the client read everything before the socket goes away.
            char scratch[512];
            pollfd wait{connection, POLLIN, 0};
            while (poll(&wait, 1, 1000) > 0 && recv(connection, scratch, sizeof scratch, 0) > 0) {
            }
            close(connection);
        }
    }

    // Reads up to the blank line ending the request head (bounded in size and time).
    static void ReadHead(int connection)
    {
        std::string head;
        char buffer[1024];
        pollfd wait{connection, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && poll(&wait, 1, 1000) > 0) {
            const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            head.append(buffer, static_cast<size_t>(count));
        }
    }

    int listener = -1;
    int port = 0;
    std::mutex mutex;
    std::string reply;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Records of rejected answers would only slow the run down; no proxy on loopback.
    static const bool ready = (boost::log::core::get()->set_logging_enabled(false), unsetenv("http_proxy"),
                               unsetenv("HTTP_PROXY"), unsetenv("all_proxy"), unsetenv("ALL_PROXY"), true);
    (void)ready;
    static ReplyServer server;
    if (size == 0)
        return 0;
    const int64_t offsets[] = {0, 0, 1, 100, 4096, 1 << 20};
    server.SetReply(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    using namespace Telvora::UpdateManager;
    HttpClient client;
    client.SetStartOffset(offsets[data[0] % (sizeof offsets / sizeof offsets[0])]);
    client.Request("http://127.0.0.1:" + std::to_string(server.Port()) + "/setup.exe");
    std::ostringstream body;
    // The reply is at most the input, so a bounded number of blocks reads it all.
    for (int i = 0; i < 1000 && client.HasMoreData(); ++i)
        client.ReadChunk(body);
    (void)client.IsResponseOk();
    (void)client.GetTransferStatus();
    (void)client.GetProgress();
    // What was written never exceeds what the server sent.
    if (static_cast<size_t>(body.tellp()) > size)
        std::abort();
    return 0;
}
