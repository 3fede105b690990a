#pragma once
// How a signed release record was judged: one value per check.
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
    NotChecked,         // nothing was checked: no keys configured, or no release read
    RevokedKey,         // signed by a release key that an earlier keys document listed and the current one does not
};

// The check's name as used in messages: "verified" for Passed, "missing
// signature", "rollback", ...; "" for NotChecked.
const char* ReleaseCheckName(ReleaseCheck check);

} // namespace UpdateManager
} // namespace Telvora
