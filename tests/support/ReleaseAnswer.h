#pragma once
// The resources server's answer for one release, written in exactly the layout
// of tools/publish-release (the one writer of such answers; ReleaseAnswerTest
// compares the two byte for byte). Tests that need values the tool does not
// make (another site link, a chosen URL, no product page) fill the record
// themselves; answers that are wrong on purpose come from HostileJson instead.
#include <cstdint>
#include <string>

namespace TestSupport {

struct ReleaseRecord
{
    std::string sku;
    std::string name;
    std::string version;
    std::string permalink;
    std::string productPage; // "links": {"product_page": ...}, left out when empty
    std::string siteLink;    // "resources_site_link"
    std::string minOs;
    std::string maxOs;
    std::string displayVersion; // "platform_display_version", left out when empty
    uint64_t size = 0;
    // Left out when empty (an unsigned release has no expiry or signature).
    std::string sha256;
    std::string expires;
    std::string signature;
    std::string rolloutPercent; // "rollout_percent", a number as written; left out when empty
    std::string checksum; // the MD5
};

// What tools/publish-release writes for `fileName` published as `version` of
// `sku` on the server at `baseUrl` (under /downloads/ unless `folder` says
// otherwise): the name is the SKU, the product page and site link are the
// tool's. Size and digests are left for the caller.
ReleaseRecord PublishedRecord(const std::string& baseUrl, const std::string& sku, const std::string& version,
                              const std::string& fileName, const std::string& folder = "downloads");

// The answer holding `release`, as the tool writes it.
std::string ReleaseAnswer(const ReleaseRecord& release);

// The answer of a server that has no release of the product.
std::string NoReleaseAnswer();

// `text` as a JSON string, escaped as the tool escapes it (Python's json.dumps:
// printable ASCII only, everything else as escapes; a byte that is not UTF-8 as the
// lone surrogate Python reads it as).
std::string JsonString(const std::string& text);

} // namespace TestSupport
