#include <iostream>

#include <QApplication>
#include <QStyle>

#include "Platform/CoreDumps.hpp"
#include "Tolvo/Shell/ApplicationLaunch.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/Services/QuitSignals.hpp"
#include "Tolvo/UI/ApplicationStyle.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

int main(int argc, char** argv) {
    // Before anything reads a secret.
    if (!tolvo::platform::disableCoreDumps()) std::cerr << "Tolvo: " << tolvo::platform::coreDumpsStayOn << '\n';
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));

    QApplication application(argc, argv);
    tolvo::app::keepPlaceholdersReadable(application);
    QApplication::setStyle(tolvo::app::applicationStyle(QApplication::style()->name()));
    QApplication::setApplicationName(tolvo::app::shellText::applicationName);
    QApplication::setApplicationDisplayName(tolvo::app::shellText::applicationName);
    QApplication::setDesktopFileName(QString::fromLatin1(tolvo::bundle::applicationIdentifier.data(),
                                                         static_cast<qsizetype>(tolvo::bundle::applicationIdentifier.size())));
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
