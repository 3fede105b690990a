#include "common/FileVersion.h"

#include <gtest/gtest.h>

#include "common/FileVersionCases.h"

namespace {

// The same fixtures and answers as the portable reader's agreement test.
TEST(FileVersionWin, VersionResourcesOfTheFixtures)
{
    for (const TestCases::FileVersionCase& c : TestCases::kFileVersionCases) {
        std::string version = "before";
        const std::string path = std::string(PE_FIXTURE_DIR) + "/" + c.fixture;
        EXPECT_EQ(Telvora::ReadFileVersion(path, version), c.read) << c.fixture;
        EXPECT_EQ(version, c.read ? c.version : "before") << c.fixture;
    }
}

} // namespace
