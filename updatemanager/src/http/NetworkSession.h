#pragma once
// Keeps the system's socket layer started while it exists. Windows needs this
// before the first socket (WSAStartup); POCO does it by itself only when linked
// as a DLL, and this library links it statically. Nested sessions are counted.
namespace Telvora {
namespace UpdateManager {

class NetworkSession
{
public:
    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;
};

} // namespace UpdateManager
} // namespace Telvora
