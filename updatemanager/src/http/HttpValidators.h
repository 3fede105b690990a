#pragma once
// The validators of a fetched document (RFC 9110): what a later conditional
// request sends so that an unchanged document costs a 304 and no body.
#include <string>

namespace Telvora {
namespace UpdateManager {

struct HttpValidators
{
    std::string etag;         // the ETag header, as sent (quotes included)
    std::string lastModified; // the Last-Modified header, as sent

    bool Empty() const { return etag.empty() && lastModified.empty(); }
};

} // namespace UpdateManager
} // namespace Telvora
