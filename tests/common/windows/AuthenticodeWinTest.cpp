// The installer's publisher check against programs signed by osslsigncode
// under a test root of the build's own (make-signed-fixtures.sh), with that
// root in the machine's ROOT store for the test's duration.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>

#include "WinTestSupport.h"
#include "common/Authenticode.h"

namespace {

// Runs CheckPublisher on fixture files and compares the verdict and the start of the reason, then
// feeds plain text to IsThumbprint. In the first test a ScopedTestRoot must be in the store before
// any file is checked, and it has to outlive the loop over the cases. The expected thumbprint is
// read from the fixture folder at run time, so a new signing certificate with the same subject
// needs no change here. The second test uses neither files nor the store.
const std::string kFixtures = SIGNED_FIXTURE_DIR;

// A file that cannot be opened gives an empty string. The test notices this through its ASSERTs:
// an empty root is not added, and an empty thumbprint is not 40 characters long.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test root in the machine's ROOT store while the object lives.
class ScopedTestRoot
{
public:
    // Changing the machine's store takes administrator rights on Windows. A failure here only
    // leaves `added` null, so ask Added() before relying on the root.
    explicit ScopedTestRoot(const std::string& der)
    {
        store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
        // Replacing an existing entry lets a run succeed after an earlier one was killed before
        // its destructor could remove the root.
        if (store != nullptr)
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                             static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                             &added);
    }
    // Also runs when an ASSERT ends the test early, because a failed ASSERT returns from the test
    // function.
    ~ScopedTestRoot()
    {
        if (added != nullptr)
            CertDeleteCertificateFromStore(added); // also frees the context
        if (store != nullptr)
            CertCloseStore(store, 0);
    }
    // A copy would delete the same certificate and close the same store twice.
    ScopedTestRoot(const ScopedTestRoot&) = delete;
    ScopedTestRoot& operator=(const ScopedTestRoot&) = delete;

    bool Added() const { return added != nullptr; }

private:
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT added = nullptr;
};

} // namespace

TEST(Authenticode, OnlyTheRequiredPublishersIntactSignaturePasses)
{
    const ScopedTestRoot root(ReadAll(kFixtures + "/root.der"));
    ASSERT_TRUE(root.Added());
    std::string thumbprint = ReadAll(kFixtures + "/thumbprint.txt");
    // Cuts off the line end: with 40 digits and "\r\n" the last other character is at 39, so
    // erasing starts at 40. In an empty text npos + 1 wraps to 0, which is still a valid position.
    thumbprint.erase(thumbprint.find_last_not_of("\r\n") + 1);
    ASSERT_EQ(thumbprint.size(), 40u);
    std::string lower = thumbprint;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    struct Case
    {
        const char* file;
        std::string publisher;
        bool passes;
        std::string reason; // the start of it
        bool wineChecks;    // false: Wine 8 does not make this check
    };
    // A name has to match whole and in case, so "Telvora Test" is refused, while a thumbprint
    // passes in either case.
    const Case cases[] = {
        {"signed.exe", "Telvora Test Publisher", true, "", true},
        {"signed.exe", "CN=Telvora Test Publisher, O=Telvora, C=DE", true, "", true},
        {"signed.exe", thumbprint, true, "", true},
        {"signed.exe", lower, true, "", true},
        {"signed.exe", "telvora test publisher", false, "it is signed by \"Telvora Test Publisher\" (thumbprint " + thumbprint, true},
        {"signed.exe", "Telvora Test", false, "it is signed by \"Telvora Test Publisher\"", true},
        {"other.exe", "Telvora Test Publisher", false, "it is signed by \"Somebody Else\" (thumbprint ", true},
        {"other.exe", thumbprint, false, "it is signed by \"Somebody Else\"", true},
        {"unsigned.exe", "Telvora Test Publisher", false, "it carries no Authenticode signature (WinVerifyTrust 0x800B0100)", true},
        {"tampered.exe", "Telvora Test Publisher", false, "its contents differ from what was signed (WinVerifyTrust 0x80096010)", true},
        {"untrusted.exe", "Telvora Test Publisher", false, "its signature does not chain to a root this machine trusts", false},
        {"missing.exe", "Telvora Test Publisher", false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.publisher);
        if (!c.wineChecks && WinTest::RunningUnderWine()) {
            // Measured: Wine 8's WinVerifyTrust passes a signature whose root is
            // in no store; only Windows itself shows this refusal.
            std::printf("[ NOTE     ] %s: chain to a trusted root not checked by Wine, case not run here\n", c.file);
            continue;
        }
        const Telvora::PublisherCheck check = Telvora::CheckPublisher(kFixtures + "/" + c.file, c.publisher);
        EXPECT_EQ(check.passed, c.passes) << check.reason;
        // Only as many characters as the case gives are compared, so an empty expected reason
        // accepts whatever was reported.
        EXPECT_EQ(check.reason.substr(0, c.reason.size()), c.reason);
    }
}

TEST(Authenticode, ThumbprintsAreFortyHexDigitsWithSeparatorsIgnored)
{
    struct Case
    {
        const char* text;
        bool isThumbprint;
        const char* normalised;
    };
    // Separators don't count: 20 pairs with colons and ten groups of four with blanks both make 40
    // digits. The next two texts have 39 and 41 and are refused.
    const Case cases[] = {
        {"321105a6deaf907a986c076ec1d8cd99b1ae0f7d", true, "321105A6DEAF907A986C076EC1D8CD99B1AE0F7D"},
        {"32:11:05:A6:DE:AF:90:7A:98:6C:07:6E:C1:D8:CD:99:B1:AE:0F:7D", true, "321105A6DEAF907A986C076EC1D8CD99B1AE0F7D"},
        {"3211 05A6 DEAF 907A 986C 076E C1D8 CD99 B1AE 0F7D", true, "321105A6DEAF907A986C076EC1D8CD99B1AE0F7D"},
        {"321105A6DEAF907A986C076EC1D8CD99B1AE0F7", false, ""},
        {"321105A6DEAF907A986C076EC1D8CD99B1AE0F7DD", false, ""},
        {"Telvora Test Publisher", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker shows that a refused text leaves the output parameter untouched.
        std::string thumbprint = "unchanged";
        EXPECT_EQ(Telvora::IsThumbprint(c.text, thumbprint), c.isThumbprint);
        EXPECT_EQ(thumbprint, c.isThumbprint ? c.normalised : "unchanged");
    }
}
