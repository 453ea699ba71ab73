#include <chrono>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Platform/CoreDumps.hpp"

// In a child, so this test program keeps its own settings.
TEST(CoreDumps, TheProcessIsNotDumpableAndItsCoreLimitIsZero) {
    const auto result = tolvo::testing::runInChild(
        [] {
            rlimit allowed{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &allowed); // as a parent that allows core files leaves it, where it may
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            if (!tolvo::platform::disableCoreDumps()) return 1;
            if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 2;
            rlimit limit{};
            ::getrlimit(RLIMIT_CORE, &limit);
            if (limit.rlim_cur != 0 || limit.rlim_max != 0) return 3;
            return 0;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(result, 0);
}
