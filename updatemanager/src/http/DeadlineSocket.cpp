#include "http/DeadlineSocket.h"

#include <algorithm>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

namespace Telvora {
namespace UpdateManager {
namespace {

// `Base`: POCO's plain or TLS stream socket implementation.
template <class Base>
class DeadlineSocketImpl : public Base
{
public:
    template <class... BaseArguments>
    explicit DeadlineSocketImpl(std::shared_ptr<const RequestDeadline> limit, BaseArguments&&... arguments)
        : Base(std::forward<BaseArguments>(arguments)...), deadline(std::move(limit))
    {
    }

    using Base::connect;
    using Base::receiveBytes;

    void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout) override
    {
        Base::connect(address, std::min(timeout, deadline->NextWait()));
    }

    int receiveBytes(void* buffer, int length, int flags) override
    {
        // The system may end a wait a little early; a wait cut to the time left
        // is taken up again until that time is really gone.
        for (;;) {
            const Poco::Timespan wait = deadline->NextWait();
            this->setReceiveTimeout(wait);
            try {
                return Base::receiveBytes(buffer, length, flags);
            } catch (const Poco::TimeoutException&) {
                if (!deadline->Shortened(wait))
                    throw;
            }
        }
    }

protected:
    // Reference counted: POCO's sockets delete it.
    ~DeadlineSocketImpl() override = default;

private:
    std::shared_ptr<const RequestDeadline> deadline;
};

// Only a derived class may hand an implementation of its own to a TLS socket.
struct SecureSocketWith : Poco::Net::SecureStreamSocket
{
    explicit SecureSocketWith(Poco::Net::SocketImpl* owned) : Poco::Net::SecureStreamSocket(owned) {}
};

} // namespace

Poco::Net::StreamSocket MakeDeadlineSocket(std::shared_ptr<const RequestDeadline> deadline)
{
    // The socket takes ownership of the implementation.
    return Poco::Net::StreamSocket(new DeadlineSocketImpl<Poco::Net::StreamSocketImpl>(std::move(deadline)));
}

Poco::Net::SecureStreamSocket MakeSecureDeadlineSocket(Poco::Net::Context::Ptr context,
                                                       std::shared_ptr<const RequestDeadline> deadline)
{
    return SecureSocketWith(
        new DeadlineSocketImpl<Poco::Net::SecureStreamSocketImpl>(std::move(deadline), std::move(context)));
}

} // namespace UpdateManager
} // namespace Telvora
