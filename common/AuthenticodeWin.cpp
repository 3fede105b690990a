/*
 * Decides whether a file is signed by the required publisher. The path is widened exactly,
 * WinVerifyTrust judges the signature, and only after it reports success is the signer's
 * certificate read and compared with the pin. The certificate belongs to the state that the open
 * session holds, so names and thumbprint are copied into strings while the session lives. Each
 * refusal carries a reason worded to follow the file's name in a message.
 */
#include "common/Authenticode.h"

#include <windows.h>
#include <wincrypt.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "common/TextConversion.h"

namespace Telvora {
namespace {

// The cast to unsigned long prints the negative codes in their usual form: -2146762496 becomes
// 0x800B0100.
std::string HexCode(LONG code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// What WinVerifyTrust's answer means for the file, in words.
std::string TrustFailure(LONG code)
{
    switch (static_cast<HRESULT>(code)) {
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_PROVIDER_UNKNOWN:
        return "it carries no Authenticode signature";
    case TRUST_E_BAD_DIGEST:
        return "its contents differ from what was signed";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        return "its signature does not chain to a root this machine trusts";
    case CERT_E_EXPIRED:
        return "its signing certificate has expired";
    case CERT_E_REVOKED:
        return "its signing certificate has been revoked";
    case CERT_E_REVOCATION_FAILURE:
        return "the revocation of its signing certificate could not be checked";
    case TRUST_E_EXPLICIT_DISTRUST:
        return "its signing certificate is explicitly distrusted";
    case CRYPT_E_SECURITY_SETTINGS:
        return "the system's policy refuses its signature";
    // Codes without a wording of their own stay identifiable, because CheckPublisher appends the
    // number to the text.
    default:
        return "its Authenticode signature is not valid";
    }
}

// One WinVerifyTrust session: closed again however the check ends.
class TrustSession
{
public:
    // Only pointers to the path's characters are kept, and the closing call passes the same
    // structures again, so the string must outlive the session.
    explicit TrustSession(const std::wstring& path)
    {
        file.cbStruct = sizeof file;
        file.pcwszFilePath = path.c_str();
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        // The whole chain; where a revocation list cannot be fetched, the
        // Authenticode policy of the system decides whether that is enough.
        data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
        result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
    // The state that the verify call allocated is released by a second call with the same action
    // and data, needed after a failed verification too.
    ~TrustSession()
    {
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
    TrustSession(const TrustSession&) = delete;
    TrustSession& operator=(const TrustSession&) = delete;

    LONG Result() const { return result; }

    // The certificate of the signature's signer, or null.
    PCCERT_CONTEXT Signer() const
    {
        // The provider data lives inside the session's state: the returned certificate is
        // borrowed, must not be freed, and is valid only until the destructor runs.
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        if (provider == nullptr)
            return nullptr;
        CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr)
            return nullptr;
        // The first element of the chain is the signer's own certificate; its issuers follow.
        return signer->pasCertChain[0].pCert;
    }

private:
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file{};
    WINTRUST_DATA data{};
    LONG result = 0;
};

// Asks for the length first, then for the text. The length counts the terminating null, so 1 means
// no name was found, and "Test" reports 5 and is cut back to 4.
std::string NameOf(PCCERT_CONTEXT certificate, DWORD type, DWORD flags)
{
    DWORD typeParameter = flags;
    const DWORD size = CertGetNameStringW(certificate, type, 0, &typeParameter, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring name(size, L'\0');
    typeParameter = flags;
    CertGetNameStringW(certificate, type, 0, &typeParameter, name.data(), size);
    name.resize(size - 1);
    return Narrow(name);
}

// Writes the SHA-1 hash as 40 upper-case digits without separators, the form IsThumbprint
// produces, so the two compare as plain strings; the byte 0xA7 gives "A7". A failed read gives an
// empty text, which CheckPublisher never accepts as a match.
std::string ThumbprintOf(PCCERT_CONTEXT certificate)
{
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size))
        return {};
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (DWORD i = 0; i < size; ++i) {
        text += digits[hash[i] >> 4];
        text += digits[hash[i] & 15];
    }
    return text;
}

} // namespace

PublisherCheck CheckPublisher(const std::string& path, const std::string& publisher)
{
    std::wstring widePath;
    if (!WidenExactly(path, widePath))
        return PublisherCheck{false, "its name is not valid text"};

    // Declared after widePath and so destroyed before it, which keeps the session's path pointer
    // valid through the closing call.
    const TrustSession session(widePath);
    if (session.Result() != ERROR_SUCCESS)
        return PublisherCheck{false, TrustFailure(session.Result()) + " (WinVerifyTrust " + HexCode(session.Result()) +
                                         ")"};
    const PCCERT_CONTEXT signer = session.Signer();
    if (signer == nullptr)
        return PublisherCheck{false, "the signer of its Authenticode signature cannot be read"};

    const std::string name = NameOf(signer, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0);
    const std::string subject = NameOf(signer, CERT_NAME_RDN_TYPE, CERT_X500_NAME_STR);
    const std::string thumbprint = ThumbprintOf(signer);
    std::string pinnedThumbprint;
    // A pin that reads as a thumbprint is compared with the thumbprint alone; any other must equal
    // the display name or the whole subject, case included. The emptiness checks keep an empty pin
    // from matching a name that could not be read.
    const bool matches = IsThumbprint(publisher, pinnedThumbprint)
                             ? !thumbprint.empty() && thumbprint == pinnedThumbprint
                             : (!name.empty() && name == publisher) || (!subject.empty() && subject == publisher);
    if (matches)
        return PublisherCheck{true, {}};
    return PublisherCheck{false, "it is signed by \"" + name + "\" (thumbprint " + thumbprint +
                                     "), not by the required publisher \"" + publisher + "\""};
}

} // namespace Telvora
