#include <iostream>

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

#include "Platform/CoreDumps.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/Services/QuitSignals.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

int main(int argc, char** argv) {
    // Before anything reads a secret.
    if (!tolvo::platform::disableCoreDumps()) std::cerr << "Tolvo: " << tolvo::platform::coreDumpsStayOn << '\n';
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));

    QApplication application(argc, argv);
    tolvo::app::keepPlaceholdersReadable(application);
    QApplication::setStyle(tolvo::app::styleWithVisibleIndicators(QApplication::style()->name()));
    QApplication::setApplicationName(tolvo::app::shellText::applicationName);
    QApplication::setApplicationDisplayName(tolvo::app::shellText::applicationName);
    QApplication::setDesktopFileName(QString::fromLatin1(tolvo::bundle::applicationIdentifier.data(),
                                                         static_cast<qsizetype>(tolvo::bundle::applicationIdentifier.size())));
    // A logout, `kill` or Ctrl+C quits as the application's own Quit does, wiping what it shared.
    tolvo::app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tolvo::app::QuitSignals::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    std::unique_ptr<tolvo::app::TolvoApplication> tolvoApp;
    try {
        tolvoApp = std::make_unique<tolvo::app::TolvoApplication>(tolvo::app::TolvoApplication::Configuration{});
    } catch (const tolvo::PersistenceError& error) {
        // Not even a store in memory: nothing can be shown or kept.
        std::cerr << "Tolvo: " << error.what() << '\n';
        // The reason names the store's file, whose path is the user's: shown as written.
        QMessageBox box(QMessageBox::Critical, tolvo::app::shellText::storeOpenFailedTitle, QString::fromStdString(error.what()),
                        QMessageBox::Ok);
        tolvo::app::showAsPlainText(&box);
        box.exec();
        return 1;
    }
    tolvoApp->window().show();
    return QApplication::exec();
}
