/*
 * Checks that TELVORA_RESOURCES_HOST replaces the built-in host only when it holds text: unset and
 * empty both yield the built-in one, which is read first to compare against.
 */
#include "settings/ResourcesHost.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

using TestSupport::ScopedEnv;

TEST(ResourcesHost, TheEnvironmentOverridesTheBuiltInHost)
{
    std::string builtIn;
    {
        ScopedEnv unset("TELVORA_RESOURCES_HOST", nullptr);
        builtIn = Telvora::Updater::ResourcesHost();
    }
    EXPECT_FALSE(builtIn.empty());
    {
        ScopedEnv empty("TELVORA_RESOURCES_HOST", "");
        EXPECT_EQ(Telvora::Updater::ResourcesHost(), builtIn);
    }
    ScopedEnv staging("TELVORA_RESOURCES_HOST", "http://127.0.0.1:18080");
    EXPECT_EQ(Telvora::Updater::ResourcesHost(), "http://127.0.0.1:18080");
}
