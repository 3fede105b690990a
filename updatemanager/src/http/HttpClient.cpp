#include "http/HttpClient.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/URI.h>
#include <boost/property_tree/json_parser.hpp>
#include <algorithm>
#include <sstream>
#include <chrono>
#include <vector>

#include "JsonReader.h"
#include "UpdateManagerLog.h"
#include "common/Fraction.h"
#include "common/Text.h"
#include "http/BodyBuffer.h"
#include "http/ContentRange.h"
#include "http/DeadlineSocket.h"
#include "http/NetworkSession.h"
#include "http/ProxySettings.h"
#include "http/RequestDeadline.h"
#include "http/RetryAfter.h"
#include "http/ServerBackoff.h"
#include "http/TlsContext.h"
#include "http/Url.h"
#include "http/UrlRedaction.h"

namespace Telvora {
namespace UpdateManager {
namespace {

const int64_t kChunkSize = 8192;
// At least the size of the buffer in which a POCO session reads a response head
// (and the first body bytes that come with it).
const int64_t kSessionBufferSize = 64 * 1024;
// How long one connect or read may wait.
const Poco::Timespan kTimeout(10, 0);
// How long an exchange may take in all, however often the server sends a byte:
// a JSON request from connecting to the end of its body, a download up to the
// end of its response head (its body has the caller's rate guard instead).
const std::chrono::milliseconds kRequestDeadline = std::chrono::seconds(30);
// A resources answer is a few hundred bytes: this bounds what a faulty or
// hostile server can make the caller hold.
const std::streamoff kMaxJsonSize = static_cast<std::streamoff>(kMaxResourcesJsonSize);

// All parts of the URI, for diagnosis. The user information is shown as the
// user name alone, so that no password reaches the log. A password holding a
// "/", "?" or "#" unencoded ends the parser's authority early and would show
// up in its other parts: such a URL is shown only as RedactUrl shows it.
void LogUri(const std::string& url, const Poco::URI& parsed)
{
    if (HasAtPastAuthority(url) && RedactUrl(url) != url) {
        UM_LOG(internet, debug) << "URI:" << RedactUrl(url) << "\n";
        return;
    }
    Poco::URI uri(parsed);
    uri.setUserInfo(SplitUserInfo(parsed.getUserInfo()).user);
    UM_LOG(internet, debug) << "URI:" << uri.toString() << "\n"
                            << "URI Authority:" << uri.getAuthority() << "\n"
                            << "URI Fragment:" << uri.getFragment() << "\n"
                            << "URI Host:" << uri.getHost() << "\n"
                            << "URI Path:" << uri.getPath() << "\n"
                            << "URI PathAndQuery:" << uri.getPathAndQuery() << "\n"
                            << "URI PathEtc:" << uri.getPathEtc() << "\n"
                            << "URI Port:" << uri.getPort() << "\n"
                            << "URI Query:" << uri.getQuery() << "\n"
                            << "URI RawQuery:" << uri.getRawQuery() << "\n"
                            << "URI Scheme:" << uri.getScheme() << "\n"
                            << "URI UserInfo:" << uri.getUserInfo() << "\n";
}

// Credentials are as secret as the password they encode.
std::string LoggedHeaderValue(const std::string& name, const std::string& value)
{
    if (EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Proxy-Authorization"))
        return value.substr(0, value.find(' ')) + " ***";
    return value;
}

// "30 seconds", or "2500 ms" for a limit that is not a whole number of seconds.
std::string DescribeLimit(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

// `a` + `b` into `sum`; false, leaving `sum` alone, when it does not fit.
bool CheckedAdd(int64_t a, int64_t b, int64_t& sum)
{
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return false;
    sum = result;
    return true;
}

// A sum of sizes taken from the network: -1 when it does not fit.
int64_t SizeSum(int64_t a, int64_t b)
{
    int64_t sum = -1;
    return CheckedAdd(a, b, sum) ? sum : -1;
}

// The body's own stream reads through the session's protected read() in pieces
// of its 4 KiB buffer. Named through a derived class, the same call reads a
// whole block from the socket in one go (TLS included: the session's socket
// decrypts).
struct SessionReader : Poco::Net::HTTPClientSession
{
    static int Read(Poco::Net::HTTPSession& session, char* buffer, std::streamsize length)
    {
        return (session.*&SessionReader::read)(buffer, length);
    }
};

} // namespace

struct HttpClient::Impl
{
    Impl() { session = NewSession(false); }

    // First member: the socket layer outlives every session below.
    NetworkSession network;

    std::unique_ptr<Poco::Net::HTTPClientSession> NewSession(bool useTls)
    {
        std::unique_ptr<Poco::Net::HTTPClientSession> created;
        if (useTls) {
            if (!tlsContext)
                tlsContext = MakeClientTlsContext();
            created = std::make_unique<Poco::Net::HTTPSClientSession>(MakeSecureDeadlineSocket(tlsContext, deadline));
        } else {
            created = std::make_unique<Poco::Net::HTTPClientSession>(MakeDeadlineSocket(deadline));
        }
        created->setTimeout(kTimeout);
        // Consecutive requests to one server share a connection.
        created->setKeepAlive(true);
        secure = useTls;
        return created;
    }

    // Points the session at the URI's server, through the proxy the
    // environment or the system settings name for it. A different server,
    // scheme or proxy gets a fresh connection; the same ones keep it. False
    // when the named proxy cannot be used.
    bool Target(const Poco::URI& uri)
    {
        const bool useTls = uri.getScheme() == "https";
        const ProxyChoice proxy = ProxyFor(useTls ? "https" : "http", uri.getHost(), uri.getPort());
        if (proxy.useProxy && !proxy.usable) {
            UM_LOG(internet, error) << "Unusable proxy in " << proxy.variable << ": " << RedactUrl(proxy.url)
                                    << " (only http://[user:password@]host[:port] proxies are supported)";
            return false;
        }
        Poco::Net::HTTPClientSession::ProxyConfig config;
        if (proxy.useProxy) {
            config.host = proxy.host;
            config.port = proxy.port;
            config.username = proxy.username;
            config.password = proxy.password;
            UM_LOG(internet, info) << "Through proxy " << RedactUrl(proxy.url) << " (" << proxy.variable << ")";
        } else if (!proxy.directReason.empty()) {
            UM_LOG(internet, info) << "Direct: " << proxy.directReason;
        }
        if (useTls != secure) {
            session->reset();
            session = NewSession(useTls);
        }
        const Poco::Net::HTTPClientSession::ProxyConfig& current = session->getProxyConfig();
        if (current.host != config.host || current.port != config.port || current.username != config.username ||
            current.password != config.password) {
            session->reset();
            session->setProxyConfig(config);
        }
        if (session->getHost() != uri.getHost() || session->getPort() != uri.getPort()) {
            session->reset();
            session->setHost(uri.getHost());
            session->setPort(uri.getPort());
        }
        return true;
    }

    void Fail()
    {
        responseOk = false;
        responseStream = nullptr;
        session->reset();
        transferStatus = TransferStatus::ConnectionFailed;
    }

    // Shared with every socket the sessions make; before them, so that it outlives them.
    std::shared_ptr<RequestDeadline> deadline = std::make_shared<RequestDeadline>(kTimeout);
    std::chrono::milliseconds deadlineBudget = kRequestDeadline;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    bool secure = false;
    Poco::Net::Context::Ptr tlsContext;
    std::istream* responseStream = nullptr;
    // A body of declared length, not chunked: read from the session directly.
    bool directBody = false;
    std::vector<char> readBuffer;
    int64_t received = 0;
    std::atomic<double> progress{0.0};
    std::atomic<int64_t> position{0};
    TransferStatus transferStatus = TransferStatus::Pending;
    bool responseOk = false;
    // Body length of the current response as sent by the server (-1: none).
    int64_t declaredLength = -1;
    // Whether the connection may carry the next request as it is.
    bool connectionClean = true;
    std::atomic<int64_t> contentLength{0};
    std::atomic<int64_t> startOffset{0};
    // Where in the resource the body starts: the start offset, or 0 when a
    // server answers a range request with the whole resource (200).
    std::atomic<int64_t> bodyOffset{0};
    // Why the last answer cannot be used although its status could be (a bad
    // range or length); empty otherwise.
    std::string problem;
    // Sent with the next request only (SetValidators).
    HttpValidators conditions;
    // Of the last answer: its status code and, for a 200, its validators.
    int statusCode = 0;
    HttpValidators responseValidators;
    // Set when the last request was not sent, or was answered 429 or 503,
    // because its server is not to be asked before this time.
    std::optional<std::chrono::system_clock::time_point> retryAfter;

    // Refuses the answer: nothing of its body is read, and its connection is not reused.
    void Refuse(const std::string& why)
    {
        UM_LOG(internet, error) << why;
        problem = why;
        responseOk = false;
        responseStream = nullptr;
        session->reset();
    }
};

HttpClient::HttpClient() : impl(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::SetExtraCaFile(const std::string& path) { UpdateManager::SetExtraCaFile(path); }

void HttpClient::SetStartOffset(int64_t offset)
{
    impl->startOffset = offset;
    impl->bodyOffset = offset;
}

void HttpClient::SetDeadline(std::chrono::milliseconds limit) { impl->deadlineBudget = limit; }

void HttpClient::Request(const std::string& url)
{
    DeadlineScope limit(*impl->deadline, impl->deadlineBudget);
    Send(url);
}

void HttpClient::Send(const std::string& url)
{
    Impl& d = *impl;
    BeginExchange();

    const std::string full = WithHttpScheme(url);
    const Poco::URI uri(full);
    LogUri(full, uri);
    const std::string server = ServerOf(uri);
    if (IsHeld(server))
        return;

    ServerBackoff& backoff = ServerBackoff::Process();
    try {
        if (!OpenSession(uri)) {
            d.Fail();
            return;
        }
        const int64_t offset = d.startOffset;
        SendRequest(uri, offset);
        Poco::Net::HTTPResponse response;
        if (!ReadHead(response)) {
            backoff.Failed(server, std::chrono::system_clock::now());
            d.Fail();
            return;
        }
        NoteServerAnswer(server, response);
        if (!CheckLength(response, offset) || !CheckRange(response, offset))
            return;
        const bool alreadyComplete = ReadUnsatisfiedRange(response, offset);
        d.progress = alreadyComplete ? 1.0 : Fraction(d.position, SizeSum(d.bodyOffset, d.contentLength));
    } catch (const Poco::Exception& e) {
        // Poco's what() is only the exception's name; the display text says what happened.
        UM_LOG(internet, error) << "Connection to server error:" << e.displayText();
        backoff.Failed(server, std::chrono::system_clock::now());
        d.Fail();
    } catch (const std::exception& e) {
        UM_LOG(internet, error) << "Connection to server error:" << e.what();
        backoff.Failed(server, std::chrono::system_clock::now());
        d.Fail();
    }
}

std::string HttpClient::ServerOf(const Poco::URI& uri)
{
    return uri.getScheme() + "://" + uri.getHost() + ":" + std::to_string(uri.getPort());
}

bool HttpClient::IsHeld(const std::string& server)
{
    Impl& d = *impl;
    const std::optional<std::chrono::system_clock::time_point> until =
        ServerBackoff::Process().HeldUntil(server, std::chrono::system_clock::now());
    if (!until)
        return false;
    UM_LOG(internet, error) << "Not asking " << server << " again before " << RetryTimeText(*until);
    d.retryAfter = until;
    d.responseOk = false;
    d.responseStream = nullptr;
    d.transferStatus = TransferStatus::ConnectionFailed;
    return true;
}

void HttpClient::NoteServerAnswer(const std::string& server, const Poco::Net::HTTPResponse& response)
{
    Impl& d = *impl;
    ServerBackoff& backoff = ServerBackoff::Process();
    const int status = d.statusCode;
    if (status != 429 && status < 500) {
        backoff.Answered(server);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::optional<std::chrono::system_clock::time_point> until =
        status == 429 || status == 503 ? ParseRetryAfter(response.get("Retry-After", ""), now) : std::nullopt;
    if (!until) {
        backoff.Failed(server, now);
        return;
    }
    backoff.Hold(server, *until);
    d.retryAfter = until;
    UM_LOG(internet, error) << server << " answered " << status << " and asks not to be asked again before "
                            << RetryTimeText(*until);
}

void HttpClient::BeginExchange()
{
    Impl& d = *impl;
    d.transferStatus = TransferStatus::Pending;
    d.progress = 0.0;
    d.received = 0;
    d.problem.clear();
    d.bodyOffset = d.startOffset.load();
    d.statusCode = 0;
    d.responseValidators = HttpValidators();
    d.retryAfter.reset();
}

bool HttpClient::OpenSession(const Poco::URI& uri)
{
    Impl& d = *impl;
    // A connection is reused only when the previous body was read exactly to
    // its declared end: leftover body bytes would be taken for the next
    // response's head.
    d.responseStream = nullptr;
    if (!d.connectionClean)
        d.session->reset();
    d.connectionClean = false;
    d.declaredLength = -1;
    return d.Target(uri);
}

void HttpClient::SendRequest(const Poco::URI& uri, int64_t offset)
{
    Impl& d = *impl;
    std::string target = uri.getPathAndQuery();
    if (target.empty())
        target = "/";
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);

    if (!uri.getUserInfo().empty()) {
        UM_LOG(internet, info) << "Query: " << target;
        const UserInfo credentials = SplitUserInfo(uri.getUserInfo());
        UM_LOG(internet, info) << "Authenticate with: " << credentials.user;
        Poco::Net::HTTPBasicCredentials(credentials.user, credentials.password).authenticate(request);
    }

    if (offset > 0)
        request.set("Range", "bytes=" + std::to_string(offset) + "-");
    if (!d.conditions.etag.empty())
        request.set("If-None-Match", d.conditions.etag);
    if (!d.conditions.lastModified.empty())
        request.set("If-Modified-Since", d.conditions.lastModified);
    d.conditions = HttpValidators();

    UM_LOG(internet, debug) << "HTTPRequest:";
    for (const auto& header : request)
        UM_LOG(internet, debug) << header.first << ": " << LoggedHeaderValue(header.first, header.second);

    d.session->sendRequest(request);
}

bool HttpClient::ReadHead(Poco::Net::HTTPResponse& response)
{
    Impl& d = *impl;
    std::istream& body = d.session->receiveResponse(response);
    // A head that came in whole only as the time ran out is just as late.
    if (d.deadline->Passed())
        throw Poco::TimeoutException();
    if (body.fail() || body.bad())
        return false;
    d.responseStream = &body;

    UM_LOG(internet, debug) << "HTTPResponse:";
    UM_LOG(internet, debug) << "Response: Status:" << static_cast<int>(response.getStatus()) << "\n";
    UM_LOG(internet, debug) << "Response: Reason:" << response.getReason() << "\n";
    for (const auto& header : response)
        UM_LOG(internet, debug) << header.first << ": " << header.second;

    d.declaredLength = response.getContentLength64();
    d.contentLength = d.declaredLength;
    d.directBody = d.declaredLength >= 0 && !response.getChunkedTransferEncoding();
    const auto status = response.getStatus();
    d.responseOk = status == Poco::Net::HTTPResponse::HTTP_OK || status == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT;
    d.statusCode = static_cast<int>(status);
    if (status == Poco::Net::HTTPResponse::HTTP_OK) {
        d.responseValidators.etag = response.get("ETag", "");
        d.responseValidators.lastModified = response.get("Last-Modified", "");
    }
    return true;
}

bool HttpClient::CheckLength(const Poco::Net::HTTPResponse& response, int64_t offset)
{
    Impl& d = *impl;
    // Sizes from the network are added to offsets: any value must be refused
    // rather than overflow (a negative length, or one near the 64-bit limit).
    int64_t total = 0;
    if (response.hasContentLength() && (d.declaredLength < 0 || !CheckedAdd(offset, d.declaredLength, total))) {
        d.Refuse("Bad response header: Content-Length: " + response.get(Poco::Net::HTTPMessage::CONTENT_LENGTH));
        return false;
    }
    return true;
}

bool HttpClient::CheckRange(const Poco::Net::HTTPResponse& response, int64_t offset)
{
    Impl& d = *impl;
    const auto status = response.getStatus();
    if (status == Poco::Net::HTTPResponse::HTTP_OK && offset > 0) {
        // The server ignored the range: this body is the whole resource, from its first byte.
        d.bodyOffset = 0;
    } else if (status == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT) {
        // Only the part that was asked for may be appended to the local copy.
        const std::string range = response.get("Content-Range", "");
        const PartialContentRange checked = CheckPartialContentRange(range, offset, d.declaredLength);
        if (!checked.Usable()) {
            d.Refuse(ContentRangeProblem(checked.refusal, range, offset, d.declaredLength));
            return false;
        }
    }
    return true;
}

bool HttpClient::ReadUnsatisfiedRange(const Poco::Net::HTTPResponse& response, int64_t offset)
{
    Impl& d = *impl;
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        return false;
    // The range starts at or beyond the end: the local copy may already be whole.
    const std::string& range = response.get("Content-Range");
    const UnsatisfiedContentRange told = ParseUnsatisfiedContentRange(range);
    if (told.size == UnsatisfiedContentRange::Size::Malformed) {
        UM_LOG(internet, error) << "Bad response header: Content-Range: " << range;
    } else if (told.size == UnsatisfiedContentRange::Size::Known) {
        d.contentLength = told.fullSize - offset;
        d.responseOk = d.contentLength == 0;
        return d.responseOk;
    }
    return false;
}

bool HttpClient::IsResponseOk() const { return impl->responseOk; }

bool HttpClient::HasMoreData()
{
    Impl& d = *impl;
    if (d.responseStream == nullptr)
        return false;
    // A body that ends before its declared length is broken, not complete.
    if (d.responseStream->eof() && d.received < d.contentLength) {
        d.transferStatus = TransferStatus::ReadFailed;
        d.responseStream = nullptr;
        d.session->reset();
        return false;
    }
    if (d.responseStream->eof() || d.received >= d.contentLength) {
        d.transferStatus = TransferStatus::Complete;
        d.connectionClean = d.responseOk && d.received == d.declaredLength && d.responseStream->good();
        d.responseStream = nullptr;
        return false;
    }
    if (d.responseStream->fail() || d.responseStream->bad()) {
        d.transferStatus = TransferStatus::ReadFailed;
        d.responseStream = nullptr;
        d.session->reset();
        return false;
    }
    return true;
}

int64_t HttpClient::ReadChunk(std::ostream& out)
{
    return ReadBlock(out, false, kChunkSize);
}

int64_t HttpClient::ReadAvailable(std::ostream& out, int64_t limit)
{
    return ReadBlock(out, true, limit);
}

int64_t HttpClient::ReadArrived(std::ostream& out)
{
    Impl& d = *impl;
    // What is here now: the stream's buffer and the socket's receive queue (for
    // TLS, the bytes already decrypted). Asking for no more than that never
    // waits. The session's own buffer (the body bytes that came with the head)
    // is not counted but is read first, so the queue is measured again after
    // each read; the budget keeps bytes arriving meanwhile for the connection's
    // end rather than chasing a fast server.
    auto queuedNow = [&d]() -> int64_t {
        if (d.responseStream == nullptr || d.received >= d.contentLength)
            return 0;
        try {
            return static_cast<int64_t>(std::max<std::streamsize>(0, d.responseStream->rdbuf()->in_avail())) +
                   std::max(0, d.session->socket().available());
        } catch (const std::exception&) {
            return 0;
        }
    };
    int64_t queued = queuedNow();
    int64_t budget = queued + kSessionBufferSize;
    int64_t total = 0;
    while (queued > 0 && budget > 0) {
        const int64_t n = ReadBlock(out, false, std::min({queued, budget, kChunkSize}));
        if (n <= 0 || !out)
            break;
        total += n;
        budget -= n;
        queued = queuedNow();
    }
    return total;
}

int64_t HttpClient::ReadBlock(std::ostream& out, bool availableOnly, int64_t limit)
{
    Impl& d = *impl;
    const int64_t wanted = ReadableCount(limit);
    if (wanted <= 0)
        return 0;
    if (d.readBuffer.size() < static_cast<size_t>(wanted))
        d.readBuffer.resize(static_cast<size_t>(wanted));
    char* buffer = d.readBuffer.data();
    const int64_t n = Receive(buffer, wanted, availableOnly);
    if (n > 0) {
        out.write(buffer, n);
        const std::streampos written = out.tellp();
        Received(n, written >= 0 ? static_cast<int64_t>(written) : d.position.load());
    }
    return n;
}

int64_t HttpClient::ReadAvailable(BodyBuffer& into, int64_t limit)
{
    std::size_t room = 0;
    char* space = into.Space(room);
    if (space == nullptr || room == 0)
        return 0;
    const int64_t wanted = ReadableCount(std::min<int64_t>(limit, static_cast<int64_t>(room)));
    if (wanted <= 0)
        return 0;
    const int64_t n = Receive(space, wanted, true);
    if (n > 0) {
        into.Commit(static_cast<std::size_t>(n));
        Received(n, into.Position());
    }
    return n;
}

int64_t HttpClient::ReadableCount(int64_t limit) const
{
    const Impl& d = *impl;
    if (d.responseStream == nullptr)
        return 0;
    // Not past the declared end: a read that hits the end of the body fails the
    // stream and costs the connection.
    const int64_t remaining = d.contentLength - d.received;
    if (remaining <= 0)
        return 0;
    return std::min(limit, remaining);
}

int64_t HttpClient::Receive(char* buffer, int64_t wanted, bool availableOnly)
{
    Impl& d = *impl;
    int64_t n = 0;
    try {
        if (d.directBody) {
            // Every read of such a body goes this way, so that the body's stream
            // never reads on by its own count. What the stream already holds
            // comes first; then one receive at a time, which waits for the
            // first bytes only and returns what has arrived, up to the block.
            // A receive of nothing means the peer closed before the end.
            while (n < wanted) {
                const int64_t held = std::max<std::streamsize>(0, d.responseStream->rdbuf()->in_avail());
                const int64_t got = held > 0 ? d.responseStream->readsome(buffer + n, std::min(held, wanted - n))
                                             : SessionReader::Read(*d.session, buffer + n, wanted - n);
                if (got <= 0) {
                    d.responseStream->setstate(std::ios::eofbit | std::ios::failbit);
                    break;
                }
                n += got;
                if (availableOnly)
                    break;
            }
        } else if (availableOnly) {
            // One byte (waiting for it), then whatever has already arrived: a
            // body trickling in byte by byte returns to the caller every time.
            d.responseStream->read(buffer, 1);
            n = d.responseStream->gcount();
            if (n == 1 && wanted > 1)
                n += d.responseStream->readsome(buffer + 1, wanted - 1);
        } else {
            d.responseStream->read(buffer, wanted);
            n = d.responseStream->gcount();
        }
    } catch (const std::exception&) {
        // A stream that throws counts as failed; HasMoreData reports it.
        d.responseStream->setstate(std::ios::badbit);
    }
    if (d.responseStream->fail() || d.responseStream->bad())
        d.session->reset();
    return n;
}

void HttpClient::Received(int64_t count, int64_t position)
{
    Impl& d = *impl;
    d.position = position;
    d.progress = Fraction(d.position, SizeSum(d.bodyOffset, d.contentLength));
    d.received += count;
}

TransferStatus HttpClient::GetTransferStatus() const { return impl->transferStatus; }

double HttpClient::GetProgress() const { return impl->progress; }

int64_t HttpClient::GetPosition() const { return impl->position; }

int64_t HttpClient::GetTotalSize() const { return SizeSum(impl->bodyOffset, impl->contentLength); }

int64_t HttpClient::GetBodyOffset() const { return impl->bodyOffset; }

const std::string& HttpClient::GetResponseProblem() const { return impl->problem; }

void HttpClient::AbandonResponse()
{
    impl->transferStatus = TransferStatus::ReadFailed;
    impl->responseStream = nullptr;
    impl->session->reset(); // the rest of the body is never read: the connection cannot be reused
}

void HttpClient::SetValidators(const HttpValidators& validators) { impl->conditions = validators; }

bool HttpClient::IsNotModified() const { return impl->statusCode == Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED; }

const HttpValidators& HttpClient::GetResponseValidators() const { return impl->responseValidators; }

int HttpClient::GetStatusCode() const { return impl->statusCode; }

std::optional<std::chrono::system_clock::time_point> HttpClient::GetRetryAfter() const { return impl->retryAfter; }

bool HttpClient::GetJson(const std::string& url, boost::property_tree::ptree& tree)
{
    std::string text;
    return GetText(url, text) && ParseJsonAnswer(text, tree);
}

bool ParseJsonAnswer(const std::string& text, boost::property_tree::ptree& tree)
{
    try {
        ReadJsonText(text, tree, kMaxResourcesJsonSize);
    } catch (const boost::property_tree::json_parser_error& e) {
        UM_LOG(internet, error) << "Invalid json format Response";
        UM_LOG(internet, error) << "Error: " << e.what();
        return false;
    }
    return true;
}

bool HttpClient::GetText(const std::string& url, std::string& text)
{
    Impl& d = *impl;
    text.clear();
    std::stringstream document;
    DeadlineScope limit(*d.deadline, d.deadlineBudget);
    Send(url);
    if (!IsResponseOk())
        return false;
    while (HasMoreData()) {
        ReadBlock(document, true, kChunkSize);
        if (document.tellp() > kMaxJsonSize) {
            UM_LOG(internet, error) << "Response too large: more than " << kMaxJsonSize << " bytes of JSON";
            AbandonResponse();
            return false;
        }
        // A read that the deadline cut short failed the stream: this comes first.
        if (d.deadline->Passed()) {
            UM_LOG(internet, error) << "Response too slow: not complete after " << DescribeLimit(d.deadlineBudget);
            AbandonResponse();
            return false;
        }
    }
    if (GetTransferStatus() != TransferStatus::Complete)
        return false;
    text = document.str();
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
