// Signed release records: the canonical text, every signed field bound by the
// signature, strict signature and key texts, key rotation, expiry and the
// longest validity against the caller's clock, and the rollback guard.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"
#include "trust/InstalledVersions.h"
#include "UpdateManager.h"
#include "trust/ReleaseVerifier.h"
#include "trust/UtcTimestamp.h"

using namespace Telvora::UpdateManager;
using TestSupport::TempDir;
using TestSupport::TestSigningKey;
using Clock = std::chrono::system_clock;

namespace {

// 2027-01-31T00:00:00Z, the expiry of the sample record.
const Clock::time_point kExpiry = Clock::time_point(std::chrono::seconds(1801353600));
// 2027-01-30T00:00:00Z, neither expired nor too far ahead, for the cases where time is not the
// point.
const Clock::time_point kBefore = kExpiry - std::chrono::hours(24);

// Counts plain 24-hour days, so Days(366) is 8784 hours, whatever the calendar does.
constexpr std::chrono::hours Days(int days)
{
    return std::chrono::hours(24 * days);
}

// A well-formed record without a signature. Tests change it, sign it, or do both in the order they
// need. The platform is left at its default, which the canonical text shows as windows.
SignedRelease SampleRelease()
{
    SignedRelease release;
    release.sku = "PHOTO-PRO";
    release.version = "2.1.0";
    release.size = 123456;
    release.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    release.md5 = "098f6bcd4621d373cade4e832627b4f6";
    release.platformMinVersion = "6.1";
    release.platformMaxVersion = "10.0";
    release.expires = "2027-01-31T00:00:00Z";
    return release;
}

// The record's signature text with one character replaced by `replacement`.
std::string Replace(std::string text, size_t pos, char replacement)
{
    // Works on its own copy, so the caller's text stays as it was. The position must lie inside
    // the text.
    text[pos] = replacement;
    return text;
}

// A base64 character whose value differs from `c` only in its lowest bit: the
// same bytes when that bit is padding, different text.
char FlipLowestBit(char c)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The alphabet is in order of value, so the index is the value: A (0) and B (1) swap, as do Q
    // (16) and R (17). The character must be in the alphabet; for the padding sign the lookup
    // finds nothing and the index would run out of range.
    return alphabet[alphabet.find(c) ^ 1];
}

// Each test has its own three key pairs and an empty store of installed versions. The old and new
// keys play the two sides of a key rotation, while the stranger key signs but is never given to a
// verifier.
class ReleaseVerifierTest : public ::testing::Test
{
protected:
    // Declared before the store, whose path is built from it, and destroyed after it.
    TempDir folder{"release-verifier"};
    std::shared_ptr<InstalledVersions> installed =
        std::make_shared<InstalledVersions>(folder / "installed-versions.txt");
    TestSigningKey oldKey;
    TestSigningKey newKey;
    TestSigningKey strangerKey;
};

TEST_F(ReleaseVerifierTest, TheCanonicalTextIsOneFixedLinePerField)
{
    SignedRelease release = SampleRelease();
    // The digests go in as upper case and are expected in lower case below, so the spelling in an
    // answer doesn't affect the signature.
    release.sha256 = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    release.md5 = "098F6BCD4621D373CADE4E832627B4F6";
    std::string text;
    std::string detail;
    ASSERT_EQ(CanonicalReleaseText(release, text, detail), ReleaseCheck::Passed) << detail;
    // The signature covers these exact bytes, including the last line break. Changing a name, the
    // order or a line ending here would make the signatures already given out fail.
    EXPECT_EQ(text,
              "telvora-release-signature-v1\n"
              "sku=PHOTO-PRO\n"
              "platform=windows\n"
              "version=2.1.0\n"
              "size=123456\n"
              "sha256=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n"
              "md5=098f6bcd4621d373cade4e832627b4f6\n"
              "platform_min_version=6.1\n"
              "platform_max_version=10.0\n"
              "expires=2027-01-31T00:00:00Z\n");
}

// Each row alters a valid record before signing, after signing or not at all, and names the one
// check that must catch it. Because only one check is reported, the rows also pin the order in
// which the checks run.
TEST_F(ReleaseVerifierTest, ChecksEachPartOfTheRecord)
{
    // The two edits stand for the two ends of the path: a change before signing is covered by the
    // signature, a change after it is not.
    struct Case
    {
        const char* name;
        std::function<void(SignedRelease&)> beforeSigning; // what the maker signed
        const TestSigningKey* signer;                       // nullptr: left unsigned
        std::function<void(SignedRelease&)> afterSigning;   // what reached the client
        Clock::time_point now;
        ReleaseCheck expected;
    };
    auto none = [](SignedRelease&) {};
    // Changing a field to another well-formed value leaves a signature that matches no key. The
    // expiry moved to 2099 is such a row: it is also too far ahead, yet NoTrustedKey is expected,
    // so the signature is judged before the date. A field or signature of the wrong form gets its
    // own verdict instead. The row without a SHA-256 carries an 8-character signature text, far
    // short of the real 88, and must still report the digest, so the digest's form is checked
    // first.
    const Case cases[] = {
        {"valid", none, &oldKey, none, kBefore, ReleaseCheck::Passed},
        {"second key of the rotation", none, &newKey, none, kBefore, ReleaseCheck::Passed},
        {"untrusted key", none, &strangerKey, none, kBefore, ReleaseCheck::NoTrustedKey},
        {"sku altered", none, &oldKey, [](SignedRelease& r) { r.sku = "PHOTO-LITE"; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"platform altered", none, &oldKey, [](SignedRelease& r) { r.platform = "mac"; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"version altered", none, &oldKey, [](SignedRelease& r) { r.version = "2.1.1"; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"size altered", none, &oldKey, [](SignedRelease& r) { r.size = 123457; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"sha256 altered", none, &oldKey, [](SignedRelease& r) { r.sha256[63] = '9'; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"md5 altered", none, &oldKey, [](SignedRelease& r) { r.md5[0] = '1'; }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"md5 dropped", none, &oldKey, [](SignedRelease& r) { r.md5.clear(); }, kBefore,
         ReleaseCheck::NoTrustedKey},
        {"minimum platform altered", none, &oldKey, [](SignedRelease& r) { r.platformMinVersion = "5.1"; },
         kBefore, ReleaseCheck::NoTrustedKey},
        {"maximum platform altered", none, &oldKey, [](SignedRelease& r) { r.platformMaxVersion = ""; },
         kBefore, ReleaseCheck::NoTrustedKey},
        {"expiry extended", none, &oldKey, [](SignedRelease& r) { r.expires = "2099-01-31T00:00:00Z"; },
         kBefore, ReleaseCheck::NoTrustedKey},
        {"digests in upper case", none, &oldKey,
         [](SignedRelease& r) {
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values, which a plain char can hold. Digits pass through unchanged.
             for (char& c : r.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             for (char& c : r.md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         kBefore, ReleaseCheck::Passed},
        {"missing signature", none, nullptr, none, kBefore, ReleaseCheck::MissingSignature},
        {"truncated signature", none, &oldKey,
         [](SignedRelease& r) { r.signature = r.signature.substr(0, r.signature.size() - 4); }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"extra padding", none, &oldKey, [](SignedRelease& r) { r.signature += "="; }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"padding dropped", none, &oldKey,
         [](SignedRelease& r) { r.signature = r.signature.substr(0, r.signature.size() - 2); }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"trailing bytes", none, &oldKey, [](SignedRelease& r) { r.signature += "AAAA"; }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"trailing line break", none, &oldKey, [](SignedRelease& r) { r.signature += "\n"; }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"not base64", none, &oldKey, [](SignedRelease& r) { r.signature = Replace(r.signature, 10, '*'); },
         kBefore, ReleaseCheck::MalformedSignature},
        {"url-safe alphabet", none, &oldKey,
         [](SignedRelease& r) {
             // Swaps the two characters in which the URL-safe alphabet differs from the standard
             // one; a decoder that takes both would get the same bytes.
             for (char& c : r.signature) c = c == '+' ? '-' : c == '/' ? '_' : c;
             // A signature may happen to contain neither a plus nor a slash. The swap would then
             // change nothing and the row would pass as valid, so one character is forced.
             if (r.signature.find_first_of("-_") == std::string::npos) r.signature[0] = '-';
         },
         kBefore, ReleaseCheck::MalformedSignature},
        {"stray bits before the padding", none, &oldKey,
         [](SignedRelease& r) { r.signature[85] = FlipLowestBit(r.signature[85]); }, kBefore,
         ReleaseCheck::MalformedSignature},
        {"expired at the expiry instant", none, &oldKey, none, kExpiry, ReleaseCheck::Expired},
        {"expired long ago", none, &oldKey, none, kExpiry + std::chrono::hours(24 * 400), ReleaseCheck::Expired},
        {"one second before expiry", none, &oldKey, none, kExpiry - std::chrono::seconds(1), ReleaseCheck::Passed},
        // Signed validity is at most 366 days from now, to the nanosecond.
        {"365 days before expiry", none, &oldKey, none, kExpiry - Days(365), ReleaseCheck::Passed},
        {"366 days before expiry", none, &oldKey, none, kExpiry - Days(366), ReleaseCheck::Passed},
        {"366 days and a second before expiry", none, &oldKey, none, kExpiry - Days(366) - std::chrono::seconds(1),
         ReleaseCheck::ExpiryTooFar},
        {"366 days and half a second before expiry", [](SignedRelease& r) { r.expires = "2027-01-31T00:00:00.5Z"; },
         &oldKey, none, kExpiry - Days(366), ReleaseCheck::ExpiryTooFar},
        {"ten years before expiry", none, &oldKey, none, kExpiry - Days(3653), ReleaseCheck::ExpiryTooFar},
        {"malformed expiry, signed", [](SignedRelease& r) { r.expires = "2027-01-31 00:00:00"; }, &oldKey, none,
         kBefore, ReleaseCheck::MalformedExpiry},
        {"expiry with an offset, signed", [](SignedRelease& r) { r.expires = "2027-01-31T00:00:00+00:00"; },
         &oldKey, none, kBefore, ReleaseCheck::MalformedExpiry},
        {"no expiry, signed", [](SignedRelease& r) { r.expires.clear(); }, &oldKey, none, kBefore,
         ReleaseCheck::MalformedExpiry},
        {"sha256 missing, signed", [](SignedRelease& r) { r.sha256.clear(); }, nullptr,
         [](SignedRelease& r) { r.signature = "c2lnbmVk"; }, kBefore, ReleaseCheck::MalformedSha256},
        {"sha256 of 63 digits", none, &oldKey, [](SignedRelease& r) { r.sha256.pop_back(); }, kBefore,
         ReleaseCheck::MalformedSha256},
        {"sha256 not hexadecimal", none, &oldKey, [](SignedRelease& r) { r.sha256[0] = 'g'; }, kBefore,
         ReleaseCheck::MalformedSha256},
        {"md5 not hexadecimal", none, &oldKey, [](SignedRelease& r) { r.md5[0] = 'x'; }, kBefore,
         ReleaseCheck::MalformedMd5},
        // A line break would let one field's value forge the next line.
        {"line break in the version", none, &oldKey,
         [](SignedRelease& r) { r.version = "2.1.0\nsize=1"; }, kBefore, ReleaseCheck::MalformedRecord},
        {"control character in the sku", none, &oldKey, [](SignedRelease& r) { r.sku += '\x01'; }, kBefore,
         ReleaseCheck::MalformedRecord},
        {"carriage return in the expiry", none, &oldKey, [](SignedRelease& r) { r.expires += '\r'; }, kBefore,
         ReleaseCheck::MalformedRecord},
    };

    // Both keys of the rotation are trusted, so a row signed by either may pass.
    const ReleaseVerifier verifier({oldKey.PublicBase64(), newKey.PublicBase64()}, installed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row, so that no edit carries over to the next.
        SignedRelease release = SampleRelease();
        c.beforeSigning(release);
        // Without a signer the signature stays empty unless the second edit fills it in.
        if (c.signer != nullptr)
            c.signer->SignRelease(release);
        // Has to come after signing: the same edit made earlier would be covered by the signature
        // and pass.
        c.afterSigning(release);

        const ReleaseVerdict verdict = verifier.Verify(release, c.now);
        // Compares names rather than enum values so that a failure prints readable text. The
        // std::string on one side makes it a comparison of content and not of pointers.
        EXPECT_EQ(ReleaseCheckName(verdict.check), std::string(ReleaseCheckName(c.expected))) << verdict.Message();
        // No message may quote a trusted key, whatever the verdict; this runs for passing rows
        // too.
        EXPECT_EQ(verdict.Message().find(oldKey.PublicBase64()), std::string::npos);
        EXPECT_EQ(verdict.Message().find(newKey.PublicBase64()), std::string::npos);
    }
}

TEST_F(ReleaseVerifierTest, ARecordSignedForOneProductDoesNotPassForAnother)
{
    SignedRelease photo = SampleRelease();
    oldKey.SignRelease(photo);
    // Differs from the photo record in its sku alone, so the borrowed signature can fail for no
    // other reason.
    SignedRelease music = SampleRelease();
    music.sku = "MUSIC-PRO";
    music.signature = photo.signature;

    const ReleaseVerifier verifier({oldKey.PublicBase64()}, installed);
    // Shows that the signature itself is good, which gives the refusal below its meaning.
    EXPECT_TRUE(verifier.Verify(photo, kBefore).Passed());
    EXPECT_EQ(verifier.Verify(music, kBefore).check, ReleaseCheck::NoTrustedKey);
}

TEST_F(ReleaseVerifierTest, TellsWhichKeyOfTheRotationSigned)
{
    SignedRelease release = SampleRelease();
    newKey.SignRelease(release);
    const ReleaseVerifier verifier({oldKey.PublicBase64(), newKey.PublicBase64()}, installed);
    const ReleaseVerdict verdict = verifier.Verify(release, kBefore);
    ASSERT_TRUE(verdict.Passed()) << verdict.Message();
    // Counts from zero in the order the keys were given to the constructor, so the new key, given
    // second, is 1.
    EXPECT_EQ(verdict.keyIndex, 1u);

    // After the old key is retired, its records no longer pass.
    SignedRelease old = SampleRelease();
    oldKey.SignRelease(old);
    // Trusts the new key alone, as a build does once the rotation is over.
    const ReleaseVerifier rotated({newKey.PublicBase64()}, installed);
    EXPECT_EQ(rotated.Verify(old, kBefore).check, ReleaseCheck::NoTrustedKey);
}

// The keys document's release keys are trusted beside the configured ones: a
// record they signed says so, one signed by a key no longer listed fails.
TEST_F(ReleaseVerifierTest, TrustsTheListedKeysBesideTheConfiguredOnes)
{
    SignedRelease byOld = SampleRelease();
    oldKey.SignRelease(byOld);
    SignedRelease byNew = SampleRelease();
    newKey.SignRelease(byNew);
    const std::string listed = newKey.PublicBase64();
    // The configured keys go to the constructor, while the listed and revoked ones are passed with
    // each Verify call. The lists can therefore change without building a new verifier.
    struct Case
    {
        const char* name;
        std::vector<std::string> configured;
        std::vector<std::string> listed;
        std::vector<std::string> revoked;
        const SignedRelease* release;
        ReleaseCheck check;
        // Tells which of the two lists keyIndex counts in: true for the listed keys, false for the
        // configured ones.
        bool listedKey;
        size_t keyIndex;
        std::string message;
    };
    // In the first row the unusable entry is passed over but keeps its place, so the good key is
    // at index 1. A key in both lists is reported as configured, since those are tried first. The
    // revoked list matters only when no trusted key matches: it turns the plain failure into
    // RevokedKey with its own message, while a key that is still configured or listed again
    // passes.
    const std::vector<Case> cases = {
        {"a listed key", {}, {"not a key", listed}, {}, &byNew, ReleaseCheck::Passed, true, 1, "verified"},
        {"a configured key first", {listed}, {listed}, {}, &byNew, ReleaseCheck::Passed, false, 0, "verified"},
        {"a configured key beside the list", {oldKey.PublicBase64()}, {listed}, {}, &byOld, ReleaseCheck::Passed,
         false, 0, "verified"},
        {"a key never listed", {}, {listed}, {}, &byOld, ReleaseCheck::NoTrustedKey, false, 0,
         "no trusted key: the signature matches none of the 1 trusted keys"},
        {"a key no longer listed", {}, {listed}, {oldKey.PublicBase64()}, &byOld, ReleaseCheck::RevokedKey, false, 0,
         "revoked key: the keys document no longer lists the key that signed it"},
        {"a revoked key that is still built in", {oldKey.PublicBase64()}, {listed}, {oldKey.PublicBase64()}, &byOld,
         ReleaseCheck::Passed, false, 0, "verified"},
        {"a revoked key listed again", {}, {oldKey.PublicBase64()}, {oldKey.PublicBase64()}, &byOld,
         ReleaseCheck::Passed, true, 0, "verified"},
        {"nothing listed", {}, {}, {}, &byNew, ReleaseCheck::NoTrustedKey, false, 0,
         "no trusted key: the signature matches none of the 0 trusted keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseVerifier verifier(c.configured, installed);
        // Makes HasKeys true even with no configured key, as in the rows where that list is empty.
        // Without this call an empty verifier says it has none.
        verifier.ExpectListedKeys();
        EXPECT_TRUE(verifier.HasKeys()) << "root keys make a signed verifier without release keys";
        const ReleaseVerdict verdict = verifier.Verify(*c.release, kBefore, c.listed, c.revoked);
        EXPECT_EQ(verdict.check, c.check) << verdict.Message();
        EXPECT_EQ(verdict.Message(), c.message);
        // The list and index mean something only when a key matched, so failed verdicts are not
        // held to them.
        if (verdict.Passed()) {
            EXPECT_EQ(verdict.listedKey, c.listedKey);
            EXPECT_EQ(verdict.keyIndex, c.keyIndex);
        }
    }
}

TEST_F(ReleaseVerifierTest, RefusesAReleaseOlderThanTheInstalledOne)
{
    // The recorded sku and version go into the store first; the release is then signed for
    // PHOTO-PRO with the release version.
    struct Case
    {
        std::string recordedSku;
        std::string recordedVersion;
        std::string releaseVersion;
        ReleaseCheck expected;
    };
    const Case cases[] = {
        {"PHOTO-PRO", "2.1.0", "2.0.9", ReleaseCheck::Rollback},
        {"PHOTO-PRO", "2.1.0", "1.99", ReleaseCheck::Rollback},
        {"PHOTO-PRO", "2.1.0", "2.1.0", ReleaseCheck::Passed},   // reinstalling the same version
        {"PHOTO-PRO", "2.1.0", "2.1.0.0", ReleaseCheck::Passed}, // the same number, written longer
        {"PHOTO-PRO", "2.1.0", "2.2.0", ReleaseCheck::Passed},
        {"PHOTO-PRO", "2.1.0", "latest", ReleaseCheck::Rollback}, // no usable version at all
        {"MUSIC-PRO", "9.0.0", "2.0.0", ReleaseCheck::Passed},    // another product's record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordedSku + " " + c.recordedVersion + " then " + c.releaseVersion);
        // A folder for each row, since a version recorded by an earlier row would otherwise still
        // be there and could decide the result.
        TempDir caseFolder("release-rollback");
        auto store = std::make_shared<InstalledVersions>(caseFolder / "installed-versions.txt");
        // Stops the test if recording fails: the guard would have nothing to compare with, and the
        // rollback rows would fail for the wrong reason.
        ASSERT_TRUE(store->Record(c.recordedSku, c.recordedVersion));

        SignedRelease release = SampleRelease();
        release.version = c.releaseVersion;
        // Signed after the version is set, so the signature matches and only the rollback guard
        // can refuse the release.
        oldKey.SignRelease(release);
        const ReleaseVerifier verifier({oldKey.PublicBase64()}, store);
        const ReleaseVerdict verdict = verifier.Verify(release, kBefore);
        EXPECT_EQ(verdict.check, c.expected) << verdict.Message();
    }
}

TEST_F(ReleaseVerifierTest, AMalformedKeyIsRefusedAtConstructionWithoutShowingIt)
{
    // 32 key bytes make 44 characters, 43 that carry data and one padding sign. The rows below cut
    // and alter the text by those positions.
    const std::string good = oldKey.PublicBase64();
    // The 43 data characters hold 258 bits for a key of 256, so the lowest two bits of character
    // 42 are padding. Flipping one leaves the key bytes as they were, and the text must be refused
    // all the same: a key has exactly one accepted spelling.
    const std::string cases[] = {
        "",
        good.substr(0, 43),                       // padding dropped
        good + "\n",                              // as `base64` prints it
        " " + good,
        Replace(good, 5, '*'),
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", // 31 bytes
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", // 34 bytes
        Replace(good, 42, FlipLowestBit(good[42])), // stray bits before the padding
    };
    for (const std::string& bad : cases) {
        SCOPED_TRACE("\"" + bad + "\"");
        try {
            // The good key comes first, so the error has to point at the second and not just at
            // the list.
            ReleaseVerifier verifier({good, bad}, installed);
            // Reached only if the constructor didn't throw. An exception of another type isn't
            // caught below, and gtest reports it as a failure.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            // Positions in messages count from 1, unlike keyIndex in a verdict.
            EXPECT_NE(message.find("key 2 of 2"), std::string::npos) << message;
            // Searching for an empty text succeeds at position 0 in any message, so the check
            // would fail for the empty key without saying anything.
            if (!bad.empty()) {
                EXPECT_EQ(message.find(bad), std::string::npos) << message;
            }
            // The well-formed key must not appear either: the position is enough to find the
            // entry.
            EXPECT_EQ(message.find(good), std::string::npos) << message;
        }
    }
}

// The same key twice would count twice towards nothing useful and hides a
// mistake in the build's settings: refused, by position.
TEST_F(ReleaseVerifierTest, AKeyGivenTwiceIsRefusedAtConstruction)
{
    const std::string good = oldKey.PublicBase64();
    try {
        // The repeated keys are not neighbours, so comparing each key only with the one before it
        // would miss this. The later position, 3, is the one reported.
        ReleaseVerifier verifier({good, newKey.PublicBase64(), good}, installed);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "trusted release key 3 of 3 is given twice");
    }
    // The root keys likewise, before the manager does anything.
    try {
        // Here the first two keys are the same, so position 2 is reported. The exception comes
        // from the constructor, so no manager exists afterwards.
        Telvora::UpdateManager::UpdateManager manager("", "http://127.0.0.1:9", {}, {good, good, newKey.PublicBase64()}, 2);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "root key 2 of 3 is given twice");
    }
}

TEST_F(ReleaseVerifierTest, WithoutKeysNothingPasses)
{
    // An empty list is allowed at construction, unlike a malformed key; the refusal comes with
    // each Verify call.
    const ReleaseVerifier verifier({}, installed);
    EXPECT_FALSE(verifier.HasKeys());
    SignedRelease release = SampleRelease();
    // Signed properly, so the lack of keys is the only thing that can fail the record.
    oldKey.SignRelease(release);
    EXPECT_EQ(verifier.Verify(release, kBefore).check, ReleaseCheck::NoTrustedKey);
}

// The parser has to accept one spelling of a timestamp and nothing near it, because the expiry is
// signed as text and then read as a time.
TEST(UtcTimestampTest, ParsesOnlyStrictUtcTimestamps)
{
    struct Case
    {
        const char* text;
        bool valid;
        // Seconds since 1970-01-01T00:00:00Z, negative before that. 64 bits are needed, as the
        // last second of the year 9999 is 253402300799.
        int64_t seconds;
        // The fraction widened to nine digits, so .5 is 500000000.
        uint32_t nanoseconds;
    };
    // The valid rows sit at the edges: a leap day, the day after one in 2000, the second before
    // 1970 and the end of 9999. 1900 had no leap day, being divisible by 100 but not by 400, while
    // 2000 had one. A tenth fraction digit is refused even when it is zero, and so is a leap
    // second written as 60. The row that starts with a plus sign has the right length and would
    // get past a number reader that accepts signs.
    const Case cases[] = {
        {"2027-01-31T00:00:00Z", true, 1801353600, 0},
        {"2024-02-29T12:00:00Z", true, 1709208000, 0},
        {"2000-03-01T00:00:00Z", true, 951868800, 0},
        {"1969-12-31T23:59:59Z", true, -1, 0},
        {"9999-12-31T23:59:59Z", true, 253402300799, 0},
        {"2027-01-31T00:00:00.5Z", true, 1801353600, 500000000},
        {"2027-01-31T00:00:00.123456789Z", true, 1801353600, 123456789},
        {"2027-01-31T00:00:00.1234567890Z", false, 0, 0},
        {"2027-01-31T00:00:00.Z", false, 0, 0},
        {"2027-01-31T00:00:00,5Z", false, 0, 0},
        {"2023-02-29T00:00:00Z", false, 0, 0},
        {"1900-02-29T00:00:00Z", false, 0, 0},
        {"2027-04-31T00:00:00Z", false, 0, 0},
        {"2027-13-01T00:00:00Z", false, 0, 0},
        {"2027-00-01T00:00:00Z", false, 0, 0},
        {"2027-01-00T00:00:00Z", false, 0, 0},
        {"2027-01-31T24:00:00Z", false, 0, 0},
        {"2027-01-31T23:60:00Z", false, 0, 0},
        {"2027-01-31T23:59:60Z", false, 0, 0},
        {"2027-01-31t00:00:00z", false, 0, 0},
        {"2027-01-31T00:00:00", false, 0, 0},
        {"2027-01-31T00:00:00+00:00", false, 0, 0},
        {"2027-01-31T00:00:00.5+01:00", false, 0, 0},
        {"2027-01-31 00:00:00Z", false, 0, 0},
        {" 2027-01-31T00:00:00Z", false, 0, 0},
        {"2027-01-31T00:00:00Z ", false, 0, 0},
        {"2027-1-31T00:00:00Z", false, 0, 0},
        {"+027-01-31T00:00:00Z", false, 0, 0},
        {"2027-01-31", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Labels a failure with the text itself, as the rows have no names.
        SCOPED_TRACE(c.text);
        const std::optional<UtcInstant> instant = ParseUtcTimestamp(c.text);
        // ASSERT, because the lines below read the value: if a valid text failed to parse, reading
        // the empty optional would be undefined behaviour.
        ASSERT_EQ(instant.has_value(), c.valid);
        // For a refused text there is no instant to compare, so the zeros in those rows are only
        // fillers.
        if (c.valid) {
            EXPECT_EQ(instant->seconds, c.seconds);
            EXPECT_EQ(instant->nanoseconds, c.nanoseconds);
        }
    }
}

} // namespace
