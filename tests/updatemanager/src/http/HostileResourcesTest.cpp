// Hostile answers of the resources server, served by nginx: whatever their
// nesting, size or shape, they are refused through the normal paths (not
// JSON, invalid resource list, refused description), never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "JsonReader.h"
#include "http/HttpClient.h"
#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"
#include "support/HostileJson.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;

namespace {

// A resource with every member the description uses, in this order; `changes`
// replace members of the same name or add members (a null value removes one).
std::string Resource(const std::vector<std::pair<std::string, const char*>>& changes = {},
                     const std::string& extra = "")
{
    // The values are raw JSON with their own quotes, so a change can put an object, an array or a
    // number where a text belongs.
    std::vector<std::pair<std::string, std::string>> members = {
        {"product_sku", R"("SKU1")"}, {"name", R"("Product")"}, {"permalink", R"("http://dl/setup.exe")"},
        {"version", R"("2.0.0")"}, {"resources_site_link", R"("http://site/")"}, {"size", R"("43")"},
        {"checksum", R"("00ff")"}};
    for (const auto& [name, value] : changes) {
        // A member that is already there keeps its place and gets the new value; a new name such
        // as "links" goes to the end.
        auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        if (found == members.end())
            members.emplace_back(name, value);
        else
            found->second = value;
    }
    // Only the opening brace is there at first; a longer text means that a member has been written
    // and a comma is due.
    std::string text = "{";
    for (const auto& [name, value] : members)
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + value;
    // The extra text goes in as it is, which lets a case add a member that is not valid JSON.
    return text + (extra.empty() ? "" : ", " + extra) + "}";
}

// Wraps one raw resource in the document the server gives, with a total that matches the single
// entry.
std::string Answer(const std::string& resource) { return R"({"total": 1, "resources": [)" + resource + "]}"; }

// An answer of exactly `size` bytes: the resource is padded with a long text.
std::string AnswerOfSize(size_t size)
{
    // The shell is the answer with the padding value left out, so its length is what the rest of
    // the document takes. The size asked for must not be smaller, as the unsigned subtraction
    // below would wrap around.
    const std::string shell = Answer(Resource({}, R"("padding": )"));
    return Answer(Resource({}, R"("padding": )" + StringOfSize(size - shell.size())));
}

// The stages an answer passes, in order; each is reached only when the one before has accepted it.
enum class Outcome
{
    NotJson,         // GetJson refuses the document
    InvalidList,     // ResourcesResponse is not valid
    RefusedResource, // ProductDescriptionFactory::Create refuses the resource
    Described,       // a description comes out
};

// Each body is served as the release of a product of its own, C0, C1 and so on, and taken through
// GetJson, ResourcesResponse and ProductDescriptionFactory until a stage refuses it. A refusal one
// stage too early or too late fails the test as well.
TEST(HostileResources, RefusedThroughTheNormalPaths)
{
    struct Case
    {
        const char* what;
        std::string body;
        Outcome outcome;
    };
    // The objects are opened and never closed: 100000 times 5 bytes make 500000, under the 1048576
    // bytes the client takes, so the size is not what gets this body refused.
    std::string nestedObjects;
    for (int i = 0; i < 100000; ++i)
        nestedObjects += "{\"a\":";
    // The value of "deep" already lies inside three levels: the answer, the resources array and
    // the resource. With a limit of 128, 125 further arrays just fit and 126 are one too many. In
    // the row with brackets inside a text, the escaped quote must not end the text, or the bracket
    // after it would count.
    const Case cases[] = {
        {"100000 opening brackets", OpenBrackets(100000), Outcome::NotJson},
        {"100000 nested objects", nestedObjects, Outcome::NotJson},
        {"nesting at the limit", Answer(Resource({}, R"("deep": )" + NestedArrays(kMaxJsonDepth - 3, "1"))),
         Outcome::Described},
        {"nesting one past the limit", Answer(Resource({}, R"("deep": )" + NestedArrays(kMaxJsonDepth - 2, "1"))),
         Outcome::NotJson},
        {"brackets inside texts do not count", Answer(Resource({}, R"("text": ")" + OpenBrackets(1000) + R"(\"[")")),
         Outcome::Described},
        {"as large as allowed", AnswerOfSize(kMaxResourcesJsonSize), Outcome::Described},
        {"one byte too large", AnswerOfSize(kMaxResourcesJsonSize + 1), Outcome::NotJson},
        {"truncated", Answer(Resource()).substr(0, 60), Outcome::NotJson},
        {"NUL inside a text", Answer(Resource({}, std::string(R"("x": "a)") + '\0' + "b\"")), Outcome::NotJson},
        {"NUL between members", Answer(Resource({}, std::string("\"x\": 1") + '\0')), Outcome::NotJson},
        {"total is an object", R"({"total": {"n": 1}, "resources": [)" + Resource() + "]}", Outcome::InvalidList},
        {"resources is an object", R"({"total": 1, "resources": {"first": )" + Resource() + "}}",
         Outcome::InvalidList},
        {"resources is a text", R"({"total": 1, "resources": "many"})", Outcome::InvalidList},
        {"the resource is a number", Answer("7"), Outcome::RefusedResource},
        {"name is an object", Answer(Resource({{"name", R"({"en": "x"})"}})), Outcome::RefusedResource},
        {"version is an array", Answer(Resource({{"version", R"(["2.0.0"])"}})), Outcome::RefusedResource},
        {"size is an object", Answer(Resource({{"size", R"({"bytes": 43})"}})), Outcome::RefusedResource},
        {"checksum is an array", Answer(Resource({{"checksum", R"(["00ff"])"}})), Outcome::RefusedResource},
        {"product page is an object", Answer(Resource({{"links", R"({"product_page": {"href": {"a": 1}}})"}})),
         Outcome::RefusedResource},
    };
    TempDir root("hostile-web");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        WriteRelease(root.Path(), "C" + std::to_string(i), cases[i].body);
    NginxServer server(root.Path());

    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the log printed with a failure belongs to that case.
        LogCapture log;
        HttpClient client;
        boost::property_tree::ptree tree;
        const bool json =
            client.GetJson(server.BaseUrl() + ResourcesPath("C" + std::to_string(i), "windows", "latest"), tree);
        // An assertion here ends the whole test, because the later stages need a tree that was
        // really read.
        ASSERT_EQ(json, c.outcome != Outcome::NotJson) << log.Text();
        if (!json)
            continue;
        const ResourcesResponse response(tree);
        ASSERT_EQ(response.IsValid(), c.outcome != Outcome::InvalidList) << log.Text();
        if (!response.IsValid())
            continue;
        ProductDescriptionFactory factory;
        ProductDescription description;
        // Create must return false for a RefusedResource and true for a Described one; the two
        // other outcomes have left the loop by now.
        EXPECT_EQ(factory.Create("SKU1", "not_installed", response.GetResource(), description),
                  c.outcome == Outcome::Described);
    }
}

// Two records are needed: the general one for an answer that is not JSON, and the cause with the
// limit, which tells deep nesting from a plain syntax error.
TEST(HostileResources, DeepNestingIsReportedAsInvalidJson)
{
    TempDir root("hostile-web");
    WriteRelease(root.Path(), "DEEP", OpenBrackets(100000));
    NginxServer server(root.Path());
    LogCapture log;
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(server.BaseUrl() + ResourcesPath("DEEP", "windows", "latest"), tree));
    EXPECT_TRUE(log.Has("internet", boost::log::trivial::error, "Invalid json format Response")) << log.Text();
    EXPECT_TRUE(log.Contains("nested deeper than 128 levels")) << log.Text();
}

TEST(HostileResources, AnEmptyObjectReadsAsAnEmptyText)
{
    // The tree keeps no difference between {} and "": an empty size is no number (0).
    std::istringstream text(Resource({{"size", "{}"}}));
    boost::property_tree::ptree resource;
    // Parsed by property_tree directly, without a server or GetJson, since only the factory's
    // reading of the tree matters here.
    boost::property_tree::read_json(text, resource);
    ProductDescriptionFactory factory;
    ProductDescription description;
    // Accepted, unlike {"bytes": 43} in the table above: that node has a child, while {} leaves
    // one with neither children nor text.
    ASSERT_TRUE(factory.Create("SKU1", "not_installed", resource, description));
    EXPECT_EQ(description.size, 0u);
}

} // namespace
