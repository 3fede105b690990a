/*
 * Turns the result of a release check into fixed words, and a whole verdict into one line of text.
 */
#include "ReleaseCheck.h"
#include "trust/ReleaseVerdict.h"

namespace Telvora {
namespace UpdateManager {

const char* ReleaseCheckName(ReleaseCheck check)
{
    // There is no default case, so a compiler can warn when a new enumerator lacks a name; a value
    // outside the enumeration reaches the return after the switch.
    switch (check) {
    case ReleaseCheck::Passed: return "verified";
    case ReleaseCheck::MissingSignature: return "missing signature";
    case ReleaseCheck::MalformedRecord: return "malformed record";
    case ReleaseCheck::MalformedSha256: return "malformed sha256";
    case ReleaseCheck::MalformedMd5: return "malformed md5";
    case ReleaseCheck::MalformedExpiry: return "malformed expiry";
    case ReleaseCheck::MalformedSignature: return "malformed signature";
    case ReleaseCheck::NoTrustedKey: return "no trusted key";
    case ReleaseCheck::Expired: return "expired";
    case ReleaseCheck::Rollback: return "rollback";
    case ReleaseCheck::ExpiryTooFar: return "expiry too far";
    case ReleaseCheck::NotChecked: return "";
    case ReleaseCheck::RevokedKey: return "revoked key";
    }
    return "unknown check";
}

std::string ReleaseVerdict::Message() const
{
    std::string message = ReleaseCheckName(check);
    // A missing digest gives "malformed sha256: missing", while an absent signature has no detail
    // and gives just "missing signature".
    if (!detail.empty())
        message += ": " + detail;
    return message;
}

} // namespace UpdateManager
} // namespace Telvora
