// The resources server's documents: the path asked for, the check of "total"
// against "resources", and the resource turned into a product description.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

#include "http/HttpClient.h"
#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;
using boost::log::trivial::severity_level;

namespace {

boost::property_tree::ptree Json(const std::string& text)
{
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

const std::string kResource = R"({"product_sku": "PHOTO-PRO", "name": "Photo Pro", "permalink": "http://dl/photo.exe",
    "version": "2.1.0", "links": {"product_page": {"href": "http://site/photo"}},
    "resources_site_link": "http://site/other", "platform_min_version": "6.1", "platform_max_version": "10.0",
    "platform_display_version": "Windows 7 or later", "size": 123456, "checksum": "0123abcd"})";

const std::string kOther = R"({"product_sku": "PHOTO-PRO", "name": "Second", "permalink": "p", "version": "9"})";

TEST(ResourcesPathTest, BuildsThePathFromThePartsAsTheyAre)
{
    EXPECT_EQ("/api/resources/soft/PHOTO-PRO/windows/latest", ResourcesPath("PHOTO-PRO", "windows", "latest"));
    EXPECT_EQ("/api/resources/soft/a%41/mac/beta", ResourcesPath("a%41", "mac", "beta"));
}

TEST(ResourcesResponseTest, ChecksTheListAgainstTotal)
{
    struct Case
    {
        std::string json;
        bool valid;
        severity_level severity; // of the expected record
        std::string record;      // exact text, or the start of it when it ends in ": "
    };
    const Case cases[] = {
        {"{\"total\": 1, \"resources\": [" + kResource + "]}", true, severity_level::debug, "Parsing 1 resources"},
        {"{\"total\": 2, \"resources\": [" + kResource + "," + kOther + "]}", true, severity_level::debug,
         "Parsing 2 resources"},
        {"{\"total\": \"1\", \"resources\": [" + kResource + "]}", true, severity_level::debug, "Parsing 1 resources"},
        {"{\"total\": 2, \"resources\": [" + kResource + "]}", false, severity_level::error,
         "Invalid resources: got 1 while total indicates 2"},
        {"{\"total\": 0, \"resources\": []}", false, severity_level::warning, "Resource is empty"},
        {"{\"resources\": [" + kResource + "]}", false, severity_level::error, "Ptree bad path exception: "},
        {"{\"total\": 1}", false, severity_level::error, "Ptree bad path exception: "},
        {"{\"total\": \"one\", \"resources\": [" + kResource + "]}", false, severity_level::error,
         "Ptree bad data exception: "},
        {"{\"total\": 1.5, \"resources\": [" + kResource + "]}", false, severity_level::error,
         "Ptree bad data exception: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        ResourcesResponse response(Json(c.json));
        EXPECT_EQ(c.valid, response.IsValid());
        bool found = false;
        for (const LogRecord& record : log.Records()) {
            const bool prefix = c.record.size() >= 2 && c.record.compare(c.record.size() - 2, 2, ": ") == 0;
            if (record.channel == "resource" && record.severity == c.severity &&
                (prefix ? record.message.rfind(c.record, 0) == 0 : record.message == c.record))
                found = true;
        }
        EXPECT_TRUE(found) << log.Text();
        if (c.valid)
            EXPECT_EQ("Photo Pro", response.GetResource().get<std::string>("name"));
        else
            EXPECT_TRUE(response.GetResource().empty());
    }
}

TEST(ProductDescriptionFactoryTest, FillsTheDescriptionFromTheResource)
{
    ProductDescriptionFactory factory;
    ProductDescription d;
    ASSERT_TRUE(factory.Create("PHOTO-PRO", "not_installed", Json(kResource), d));
    EXPECT_EQ("PHOTO-PRO", d.sku);
    EXPECT_EQ("not_installed", d.installedVersion);
    EXPECT_EQ("Photo Pro", d.name);
    EXPECT_EQ("http://dl/photo.exe", d.url);
    EXPECT_EQ("2.1.0", d.latestVersion);
    EXPECT_EQ("http://site/photo", d.productPageUrl);
    EXPECT_EQ("6.1", d.platformMinVersion);
    EXPECT_EQ("10.0", d.platformMaxVersion);
    EXPECT_EQ("Windows 7 or later", d.platformDisplayVersion);
    EXPECT_EQ(123456u, d.size);
    EXPECT_EQ("0123abcd", d.checksum);
}

TEST(ProductDescriptionFactoryTest, OptionalMembersAndSizes)
{
    const std::string base = R"("product_sku": "S", "name": "N", "permalink": "P", "version": "1")";
    struct Case
    {
        std::string members;
        std::string productPage;
        uint64_t size;
    };
    const Case cases[] = {
        {R"("resources_site_link": "http://site")", "http://site", 0},
        {R"("links": {"product_page": {"href": ""}}, "resources_site_link": "http://site")", "http://site", 0},
        {R"("links": {"product_page": {"href": "http://page"}}, "size": "123456")", "http://page", 123456},
        {R"("resources_site_link": "x", "size": " 42 ")", "x", 42},
        {R"("resources_site_link": "x", "size": "12 MB")", "x", 0},
        {R"("resources_site_link": "x", "size": "-5")", "x", 0},
        {R"("resources_site_link": "x", "size": "18446744073709551616")", "x", 0},
        {R"("resources_site_link": "x", "size": 18446744073709551615)", "x", 18446744073709551615u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        ProductDescription d;
        ASSERT_TRUE(ProductDescriptionFactory().Create("S", "1.0", Json("{" + base + ", " + c.members + "}"), d));
        EXPECT_EQ(c.productPage, d.productPageUrl);
        EXPECT_EQ(c.size, d.size);
        EXPECT_EQ("", d.checksum);
        EXPECT_EQ("", d.platformMinVersion);
    }
}

TEST(ProductDescriptionFactoryTest, RefusesForeignOrIncompleteResources)
{
    const std::string complete = R"("name": "N", "permalink": "P", "version": "1", "resources_site_link": "L")";
    const std::string cases[] = {
        R"({"product_sku": "photo-pro", )" + complete + "}", // differs in letter case only
        R"({"product_sku": "PHOTO-PRO", "name": "N", "permalink": "P", "version": "1"})", // no product page at all
        R"({"product_sku": "PHOTO-PRO", "permalink": "P", "version": "1", "resources_site_link": "L"})",
        R"({"product_sku": "PHOTO-PRO", "name": "N", "version": "1", "resources_site_link": "L"})",
        R"({"product_sku": "PHOTO-PRO", "name": "N", "permalink": "P", "resources_site_link": "L"})",
        "{" + complete + "}",
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json);
        ProductDescription d;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ProductDescriptionFactory().Create("PHOTO-PRO", "1.0", Json(json), d));
        testing::internal::GetCapturedStdout();
    }
}

// The whole way: nginx serves the release document, the client reads it, the
// response is checked and the first resource becomes the description.
TEST(ResourcesEndToEndTest, ReadsTheLatestReleaseFromTheServer)
{
    TempDir root("resources-root");
    WriteRelease(root.Path(), "PHOTO-PRO", "{\"total\": 2, \"resources\": [" + kResource + "," + kOther + "]}");
    NginxServer server(root.Path());

    HttpClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.GetJson(server.BaseUrl() + ResourcesPath("PHOTO-PRO", "windows", "latest"), tree));
    ResourcesResponse response(tree);
    ASSERT_TRUE(response.IsValid());
    ProductDescription d;
    ASSERT_TRUE(ProductDescriptionFactory().Create("PHOTO-PRO", "not_installed", response.GetResource(), d));
    EXPECT_EQ("Photo Pro", d.name);
    EXPECT_EQ(123456u, d.size);
}

} // namespace
