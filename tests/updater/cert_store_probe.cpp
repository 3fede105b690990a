// Adds a certificate to the machine's ROOT store, or takes it out again, as an
// administrator (or a company's policy) does on Windows:
//     cert_store_probe add|remove FILE.der
// Exit code 0 when done, 1 when the store refused, 2 for a usage error.
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    const std::string action = argc == 3 ? argv[1] : "";
    if (action != "add" && action != "remove") {
        std::cerr << "usage: cert_store_probe add|remove FILE.der\n";
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 2;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!store) {
        std::cerr << "cannot open the machine's ROOT store: " << GetLastError() << "\n";
        return 1;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(der.data());
    const DWORD size = static_cast<DWORD>(der.size());
    bool done = false;
    if (action == "add") {
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes, size,
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    } else if (PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, bytes, size)) {
        PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                          wanted, nullptr);
        // Deleting frees the context found; an absent certificate is already out.
        done = !found || CertDeleteCertificateFromStore(found) != FALSE;
        CertFreeCertificateContext(wanted);
    }
    if (!done)
        std::cerr << action << " failed: " << GetLastError() << "\n";
    CertCloseStore(store, 0);
    return done ? 0 : 1;
}
