// Conditional GETs against a real nginx: the validators of a 200 are kept, a
// request that sends them back gets 304 and no body, and they apply to one
// request only.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "http/HttpClient.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;

namespace {

// Fetches a document once to obtain its ETag and date, then repeats the request on the same client
// with different validators and checks status, text and flags after each. The cases depend on
// their order: the last one sends nothing and must follow requests that did send validators.
TEST(HttpConditionalTest, ValidatorsOfA200MakeTheNextRequestA304)
{
    TempDir root("conditional-web");
    WriteFile(root / "doc.json", "{\"a\": 1}\n");
    boost::filesystem::permissions(root / "doc.json", boost::filesystem::owner_read | boost::filesystem::owner_write |
                                                          boost::filesystem::group_read |
                                                          boost::filesystem::others_read);
    NginxServer server(root.Path());
    const std::string url = server.BaseUrl() + "/doc.json";
    HttpClient client;

    std::string text;
    ASSERT_TRUE(client.GetText(url, text));
    EXPECT_EQ(text, "{\"a\": 1}\n");
    EXPECT_EQ(client.GetStatusCode(), 200);
    EXPECT_FALSE(client.IsNotModified());
    // A copy taken now, because the client's own response validators are empty after a 304.
    const HttpValidators validators = client.GetResponseValidators();
    EXPECT_FALSE(validators.etag.empty());
    EXPECT_FALSE(validators.lastModified.empty());

    struct Case
    {
        const char* name;
        HttpValidators sent;
        int status;
    };
    const Case cases[] = {
        {"both validators", validators, 304},
        {"the ETag alone", {validators.etag, ""}, 304},
        {"the date alone", {"", validators.lastModified}, 304},
        {"another ETag", {"\"0-0\"", ""}, 200},
        {"none: the validators went with the last request", {}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case skips the call, so its 200 proves that validators set for an earlier
        // request are not sent again.
        if (!c.sent.Empty())
            client.SetValidators(c.sent);
        const bool fetched = client.GetText(url, text);
        EXPECT_EQ(client.GetStatusCode(), c.status);
        EXPECT_EQ(fetched, c.status == 200);
        EXPECT_EQ(client.IsNotModified(), c.status == 304);
        EXPECT_EQ(client.GetResponseValidators().Empty(), c.status != 200);
        // A 304 must leave the text empty instead of keeping the previous document, so a caller
        // has to hold its own copy.
        EXPECT_EQ(text, c.status == 200 ? "{\"a\": 1}\n" : "");
    }
    EXPECT_TRUE(server.AccessLogHas("\"GET /doc.json HTTP/1.1\" 304"));

    // A 404 makes GetText fail just as a 304 does; IsNotModified tells the two apart.
    ASSERT_FALSE(client.GetText(server.BaseUrl() + "/missing.json", text));
    EXPECT_EQ(client.GetStatusCode(), 404);
    EXPECT_FALSE(client.IsNotModified());
}

} // namespace
