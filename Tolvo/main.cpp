#include <iostream>

#include <QApplication>

#include "Platform/CoreDumps.hpp"
#include "Tolvo/Shell/ApplicationLaunch.hpp"
#include "Tolvo/Shell/ApplicationSetup.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/Services/QuitSignals.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

int main(int argc, char** argv) {
    // Before anything reads a secret.
    if (!tolvo::platform::disableCoreDumps()) std::cerr << "Tolvo: " << tolvo::platform::coreDumpsStayOn << '\n';
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));

    QApplication application(argc, argv);
    tolvo::app::prepareApplication(application);
    // A logout, `kill` or Ctrl+C quits as the application's own Quit does, wiping what it shared.
    tolvo::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tolvo::app::QuitSignals::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // The store opens without the window waiting for another program that holds it; until it is open
    // a small window says what keeps it (or why it cannot open, with "Try Again").
    tolvo::app::ApplicationLaunch launch(tolvo::app::TolvoApplication::Configuration{});
    QObject::connect(&launch, &tolvo::app::ApplicationLaunch::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    launch.start();
    return QApplication::exec();
}
