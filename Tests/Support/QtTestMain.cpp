#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "TestIsolation.hpp"

// The main of test programs over Qt services: the isolation of TestMain plus a QGuiApplication for
// the clipboard, event loop and thread pool. The platform is always offscreen, also when the
// program lists its tests at build time.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    tolvo::testing::isolateFromUserSession(*home);
    int status = 0;
    {
        QGuiApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    home.reset();
    return status;
}
