/*
 * Writes release records as JSON text in a fixed layout. PublishedRecord fills a record with the
 * usual values, the caller may change or complete it, and ReleaseAnswer prints it member by
 * member. Text values go through JsonString, which decodes UTF-8 and escapes everything outside
 * printable ASCII.
 */
#include "support/ReleaseAnswer.h"

#include <cstdio>

namespace TestSupport {
namespace {

// Expects a code below 0x10000: the backslash, "u", four digits and the terminating zero then fit
// the buffer.
void AppendEscape(std::string& out, unsigned code)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

// The code point of the UTF-8 sequence at `at` and its length; 0 when the bytes
// there are no valid sequence.
size_t DecodeUtf8(const std::string& text, size_t at, unsigned& code)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned minimum = 0;
    // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // are continuation bytes, so none of them may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // bounds.
    if (at + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (next & 0x3F);
    }
    // `minimum` rejects overlong forms, such as E0 80 80, which decodes to 0. UTF-16 surrogates
    // are not valid in UTF-8 either.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and pass as
        // ASCII.
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++at;
            continue;
        }
        unsigned code = 0;
        const size_t length = DecodeUtf8(text, at, code);
        if (length == 0) {
            // Python reads such a byte as the surrogate U+DC80 + byte - 0x80.
            AppendEscape(out, 0xDC00 + c);
            ++at;
        } else if (code >= 0x10000) {
            AppendEscape(out, 0xD800 + ((code - 0x10000) >> 10));
            AppendEscape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            at += length;
        } else {
            AppendEscape(out, code);
            at += length;
        }
    }
    return out + "\"";
}

ReleaseRecord PublishedRecord(const std::string& baseUrl, const std::string& sku, const std::string& version,
                              const std::string& fileName, const std::string& folder)
{
    ReleaseRecord release;
    release.sku = sku;
    release.name = sku;
    release.version = version;
    // The slashes are added here, so `baseUrl` must not end with one. With the default folder,
    // "app.bin" is published at /downloads/app.bin below it.
    release.permalink = baseUrl + "/" + folder + "/" + fileName;
    release.productPage = baseUrl + "/products/" + sku;
    release.siteLink = baseUrl;
    release.displayVersion = "Linux";
    return release;
}

std::string ReleaseAnswer(const ReleaseRecord& release)
{
    // Holds the indentation and the opening quote of the member name, which is why the names below
    // start without one.
    const std::string member = "      \"";
    std::string json = "{\n  \"total\": 1,\n  \"resources\": [\n    {\n";
    json += member + "product_sku\": " + JsonString(release.sku) + ",\n";
    json += member + "name\": " + JsonString(release.name) + ",\n";
    json += member + "version\": " + JsonString(release.version) + ",\n";
    json += member + "permalink\": " + JsonString(release.permalink) + ",\n";
    if (!release.productPage.empty())
        json += member + "links\": { \"product_page\": { \"href\": " + JsonString(release.productPage) + " } },\n";
    json += member + "resources_site_link\": " + JsonString(release.siteLink) + ",\n";
    json += member + "platform_min_version\": " + JsonString(release.minOs) + ",\n";
    json += member + "platform_max_version\": " + JsonString(release.maxOs) + ",\n";
    if (!release.displayVersion.empty())
        json += member + "platform_display_version\": " + JsonString(release.displayVersion) + ",\n";
    json += member + "size\": " + std::to_string(release.size) + ",\n";
    if (!release.sha256.empty())
        json += member + "sha256\": " + JsonString(release.sha256) + ",\n";
    if (!release.expires.empty())
        json += member + "expires\": " + JsonString(release.expires) + ",\n";
    // Inserted without quotes or escaping, so the text must already be a valid JSON number.
    if (!release.rolloutPercent.empty())
        json += member + "rollout_percent\": " + release.rolloutPercent + ",\n";
    if (!release.signature.empty())
        json += member + "signature\": " + JsonString(release.signature) + ",\n";
    // This member is always written and comes last without a comma, so leaving out optional
    // members never breaks the commas.
    json += member + "checksum\": " + JsonString(release.checksum) + "\n";
    json += "    }\n  ]\n}\n";
    return json;
}

std::string NoReleaseAnswer() { return "{\"total\": 0, \"resources\": []}"; }

} // namespace TestSupport
