#include <cstdlib>
#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

#include "TestIsolation.hpp"

// The main of the application's test programs: the isolation of TestMain plus the QApplication that
// services (clipboard, event loop, thread pool) and widgets need. The platform is offscreen unless
// the caller chose one, so no test needs a display, also while CTest lists the tests at build time.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    tolvo::testing::isolateFromUserSession(*home);
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    home.reset();
    return status;
}
