#pragma once
// Whether a program file carries a valid Authenticode signature of one
// expected publisher, as Windows itself judges signatures.
#include <string>

namespace Telvora {

struct PublisherCheck
{
    bool passed = false;
    // Why it did not pass, fit to follow "Refusing to run <file>: "; empty
    // when it passed.
    std::string reason;
};

// `publisher` names the signer: either the SHA-1 thumbprint of its
// certificate (40 hexadecimal digits; case, blanks and colons ignored) or its
// subject, as the simple display name Windows shows as the "verified
// publisher" (usually the common name) or the whole subject in X.500 form
// ("CN=..., O=..., C=..."). Passes only when the signature is valid and
// chains to a root this machine trusts, and its signer is that publisher.
//
// Windows: WinVerifyTrust with the Authenticode policy, revocation checked
// for the whole chain as the system's policy allows offline, no user
// interface. POSIX: never passes, since there is no Authenticode policy to
// ask; the reason says so. A pinned publisher is never skipped in silence.
PublisherCheck CheckPublisher(const std::string& path, const std::string& publisher);

// Whether `publisher` has the form of a thumbprint (see above); `thumbprint`
// then holds it in upper case without separators.
bool IsThumbprint(const std::string& publisher, std::string& thumbprint);

} // namespace Telvora
