#include "common/Timing.h"

#include "common/Log.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/TempDir.h"

namespace {

TEST(Timing, ElapsedAndUnit)
{
    // The objects report to the log engine when destroyed; keep it away from
    // the user's own log.conf.
    TestSupport::TempDir home;
    TestSupport::ScopedEnv homeEnv("HOME", home.Str().c_str());
    TestSupport::ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    {
        Telvora::CTiming ms("ms", true);
        Telvora::CTiming micros("micros", false);
        EXPECT_EQ(ms.Elapsed(), 0) << "nothing measurable has passed";
        EXPECT_EQ(ms.Unit(), "ms");
        EXPECT_EQ(micros.Unit(), "micros");
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
        const int64_t inMs = ms.Elapsed();
        const int64_t inMicros = micros.Elapsed();
        EXPECT_GE(inMs, 2);
        EXPECT_GE(inMicros, 2500);
    }
    CSingleton<CLog>::Destroy();
}

} // namespace
