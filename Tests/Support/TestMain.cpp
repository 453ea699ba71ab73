#include <memory>

#include <gtest/gtest.h>

#include "TestIsolation.hpp"

// Every test program runs with HOME in a private temporary folder and without the user's session
// bus, so nothing a test does can reach the real home folder or the real keyring.
int main(int argc, char** argv) {
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    tolvo::testing::isolateFromUserSession(*home);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    home.reset();
    return status;
}
