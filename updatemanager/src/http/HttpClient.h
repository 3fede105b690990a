#pragma once
// GET requests over one POCO client session: whole JSON documents, or bodies
// streamed in blocks into a caller's stream, optionally resumed from an offset.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "http/HttpValidators.h"

namespace Poco {
class URI;
namespace Net {
class HTTPClientSession;
class HTTPResponse;
} // namespace Net
} // namespace Poco

namespace Telvora {
namespace UpdateManager {

class BodyBuffer;

enum class TransferStatus : int32_t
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

    // How long one exchange may take in all, however slowly the server sends:
    // Request from connecting to the end of the response head, GetJson up to
    // the end of the body. 30 seconds unless set. A body read after Request has
    // only the time-out of each read: its caller watches the rate.
    void SetDeadline(std::chrono::milliseconds limit);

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
    // The same, received in place into the room `into` offers (at most `limit`
    // bytes and at most that room): a large body is copied by nobody but the
    // system. 0 when `into` has no room.
    int64_t ReadAvailable(BodyBuffer& into, int64_t limit);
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
    // GetJson's transfer without the parse: the whole body of a 200 (or 206)
    // answer, at most the size of a resources answer, within the deadline.
    bool GetText(const std::string& url, std::string& text);

    // Makes the next request conditional: If-None-Match with the ETag and
    // If-Modified-Since with the Last-Modified of `validators` (those not
    // empty). Applies to that one request only.
    void SetValidators(const HttpValidators& validators);
    // Whether the last answer was 304 Not Modified (to a conditional request):
    // the copy the validators came from is still current. Not "ok": no body.
    bool IsNotModified() const;
    // The validators (ETag, Last-Modified) of the last 200 answer; empty for
    // any other answer.
    const HttpValidators& GetResponseValidators() const;
    // The status code of the last answer; 0 when none came.
    int GetStatusCode() const;
    // When the last request's server may be asked again, when it is not to be
    // asked before a time: it answered 429 or 503 with a Retry-After, or the
    // request was not sent because of such an answer (from any client of the
    // process) or because the server kept failing. None otherwise.
    std::optional<std::chrono::system_clock::time_point> GetRetryAfter() const;

    // A PEM file of certificate authorities trusted for "https:" URLs in addition
    // to the system's; empty for the system's alone. Process-wide; read when a
    // client makes its first secure connection.
    static void SetExtraCaFile(const std::string& path);

    // Gives up the current response part way: ReadFailed, no more data, and
    // the connection is closed (the rest of the body is never read).
    void AbandonResponse();

private:
    // Request's work, within whatever deadline its caller started: the steps below, in order.
    void Send(const std::string& url);
    // Forgets the previous exchange's status, progress and problem.
    void BeginExchange();
    // "scheme://host:port": what the process-wide back-off is kept by.
    static std::string ServerOf(const Poco::URI& uri);
    // True, with one error record naming the time, when `server` is not to be
    // asked yet: the request then ends as a connection failure, unsent.
    bool IsHeld(const std::string& server);
    // Keeps what the answer's status says of the server: a Retry-After of a
    // 429 or 503 (logged with its time), a failure, or an answer.
    void NoteServerAnswer(const std::string& server, const Poco::Net::HTTPResponse& response);
    // Points the session at the URI's server (and proxy), on a fresh
    // connection unless the last one ended cleanly; false when no proxy that
    // may be used is named.
    bool OpenSession(const Poco::URI& uri);
    // Sends the GET, with credentials from the URI and a range from `offset`.
    void SendRequest(const Poco::URI& uri, int64_t offset);
    // Receives and logs the response head and takes its length and status;
    // false when no body stream came with it. Throws when the deadline passed.
    bool ReadHead(Poco::Net::HTTPResponse& response);
    // Refuses a Content-Length that is negative or would overflow past `offset`.
    bool CheckLength(const Poco::Net::HTTPResponse& response, int64_t offset);
    // Places the body in the resource: a 200 to a range request is the whole
    // resource; a 206 must be exactly the part asked for. False when refused.
    bool CheckRange(const Poco::Net::HTTPResponse& response, int64_t offset);
    // For a 416, takes the full size it tells; true when the copy up to
    // `offset` is already the whole resource.
    bool ReadUnsatisfiedRange(const Poco::Net::HTTPResponse& response, int64_t offset);
    // ReadChunk's work, for at most `limit` bytes; with `availableOnly`, returns
    // once at least one byte is read instead of waiting for a whole block.
    int64_t ReadBlock(std::ostream& out, bool availableOnly, int64_t limit);
    // How many body bytes the next read may take, at most `limit`: never past
    // the declared end. 0 when there is no body to read.
    int64_t ReadableCount(int64_t limit) const;
    // Receives up to `wanted` (> 0) body bytes into `buffer`; returns the count.
    int64_t Receive(char* buffer, int64_t wanted, bool availableOnly);
    // Accounts for `count` bytes received that put the destination at `position`.
    void Received(int64_t count, int64_t position);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Parses an answer's body as GetJson does (at most the size of a resources
// answer), with the same error records when it is not JSON.
bool ParseJsonAnswer(const std::string& text, boost::property_tree::ptree& tree);

} // namespace UpdateManager
} // namespace Telvora
