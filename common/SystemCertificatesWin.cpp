/*
 * Collects the encoded certificates of the Windows ROOT and CA stores, for the machine and the
 * current user. LoadSystemCertificates goes through storesToRead in order, and ReadStore appends
 * to one shared result: ROOT entries to anchors, CA entries to intermediates. A store that cannot
 * be opened adds at most one line to problems and does not stop the others.
 */
#include "common/SystemCertificates.h"

#include <windows.h>
#include <wincrypt.h>

#include <system_error>

namespace Telvora {
namespace {

struct StoreToRead
{
    DWORD location;
    const wchar_t* name;
    const char* description;
    bool anchors;
};

const StoreToRead storesToRead[] = {
    {CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT", "the machine's ROOT store", true},
    {CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT", "the user's ROOT store", true},
    {CERT_SYSTEM_STORE_LOCAL_MACHINE, L"CA", "the machine's CA store", false},
    {CERT_SYSTEM_STORE_CURRENT_USER, L"CA", "the user's CA store", false},
};

void ReadStore(const StoreToRead& store, SystemCertificates& into)
{
    // Read-only and without creating a store that does not exist yet.
    HCERTSTORE handle = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                      store.location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                                      store.name);
    if (!handle) {
        // Read before the strings below are built, since later calls may change it.
        const DWORD error = GetLastError();
        // A user who never had a CA store has nothing in it to miss.
        if (error != ERROR_FILE_NOT_FOUND)
            into.problems.push_back(std::string(store.description) + ": " +
                                    std::system_category().message(static_cast<int>(error)));
        return;
    }
    std::vector<std::string>& list = store.anchors ? into.anchors : into.intermediates;
    // Each call frees the context passed in and the loop ends only on null, so no context is left
    // to free when the store is closed.
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(handle, nullptr); cert;
         cert = CertEnumCertificatesInStore(handle, cert)) {
        if (cert->dwCertEncodingType & X509_ASN_ENCODING)
            list.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    }
    CertCloseStore(handle, 0);
}

} // namespace

SystemCertificates LoadSystemCertificates()
{
    SystemCertificates certificates;
    for (const StoreToRead& store : storesToRead)
        ReadStore(store, certificates);
    return certificates;
}

bool OpenSslMayReadConfiguration() { return false; }

} // namespace Telvora
