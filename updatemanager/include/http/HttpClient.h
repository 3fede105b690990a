#pragma once
// GET requests over one POCO client session: whole JSON documents, or bodies
// streamed in blocks into a caller's stream, optionally resumed from an offset.
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace Poco {
namespace Net {
class HTTPClientSession;
}
} // namespace Poco

namespace Telvora {
namespace UpdateManager {

enum TransferStatus : int32_t
{
    Pending = 0,
    Complete = 1,
    ReadFailed = 3,
    ConnectionFailed = 4,
};

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Offset from which the next Request asks for the resource (0: all of it).
    void SetStartOffset(int64_t offset);

    // Sends a GET and reads the response head. Throws only when the URL cannot be parsed.
    void Request(const std::string& url);

    bool IsResponseOk() const;
    bool HasMoreData();
    // Reads at most 8192 body bytes into `out`; returns the count.
    int64_t ReadChunk(std::ostream& out);
    // Like ReadChunk, but returns as soon as at least one byte has been read
    // instead of waiting for a whole block, so that a caller watching the rate
    // of a body that trickles in gets control back with every few bytes.
    // At most `limit` bytes (8192 by default).
    int64_t ReadAvailable(std::ostream& out, int64_t limit = 8192);
    // Reads into `out`, without waiting, the body bytes that have already
    // reached this machine (buffered by the client or queued by the system),
    // so that a transfer given up part way loses none of them; returns the count.
    int64_t ReadArrived(std::ostream& out);

    TransferStatus GetTransferStatus() const;
    double GetProgress() const;
    int64_t GetPosition() const;
    // Size of the whole resource: where the body starts plus its length (-1 when
    // the sum does not fit).
    int64_t GetTotalSize() const;
    // Where in the resource the current body starts: the start offset, or 0 when
    // the server answered a range request with the whole resource.
    int64_t GetBodyOffset() const;
    // Why an answer with a usable status was refused (a wrong range or a bad
    // length), as logged; empty otherwise.
    const std::string& GetResponseProblem() const;

    bool GetJson(const std::string& url, boost::property_tree::ptree& tree);

    // A PEM file of certificate authorities trusted for "https:" URLs in addition
    // to the system's; empty for the system's alone. Process-wide; read when a
    // client makes its first secure connection.
    static void SetExtraCaFile(const std::string& path);

    // Gives up the current response part way: ReadFailed, no more data, and
    // the connection is closed (the rest of the body is never read).
    void AbandonResponse();

private:
    // ReadChunk's work, for at most `limit` bytes; with `availableOnly`, returns
    // once at least one byte is read instead of waiting for a whole block.
    int64_t ReadBlock(std::ostream& out, bool availableOnly, int64_t limit);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace UpdateManager
} // namespace Telvora
