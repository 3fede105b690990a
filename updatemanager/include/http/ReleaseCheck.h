#pragma once
// The outcome of checking a signed release record, one value per check.
#include <cstddef>
#include <string>

namespace Telvora {
namespace UpdateManager {

enum class ReleaseCheck
{
    Passed,
    MissingSignature,   // the record carries no "signature"
    MalformedRecord,    // a signed field holds a control character
    MalformedSha256,    // "sha256" is not 64 hexadecimal digits
    MalformedMd5,       // "checksum" is neither empty nor 32 hexadecimal digits
    MalformedExpiry,    // "expires" is missing or not "YYYY-MM-DDTHH:MM:SS[.fraction]Z"
    MalformedSignature, // not strict base64, or not 64 bytes
    NoTrustedKey,       // no configured key made this signature over this record
    Expired,            // the record's expiry time has come
    Rollback,           // older than the version already installed
    ExpiryTooFar,       // "expires" is more than 366 days after now
};

// The check's name as used in messages: "missing signature", "rollback", ...
const char* ReleaseCheckName(ReleaseCheck check);

// What Verify found: the failed check (or Passed), a detail for the log, and
// for a passed record the position of the trusted key that signed it.
struct ReleaseVerdict
{
    ReleaseCheck check = ReleaseCheck::MissingSignature;
    std::string detail;
    size_t keyIndex = 0;

    bool Passed() const { return check == ReleaseCheck::Passed; }
    // The check's name, then ": " and the detail when there is one. Never
    // holds key material.
    std::string Message() const;
};

} // namespace UpdateManager
} // namespace Telvora
