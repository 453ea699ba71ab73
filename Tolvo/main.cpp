#include <iostream>

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

int main(int argc, char** argv) {
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));

    QApplication application(argc, argv);
    tolvo::app::keepPlaceholdersReadable(application);
    QApplication::setStyle(tolvo::app::styleWithVisibleIndicators(QApplication::style()->name()));
    QApplication::setApplicationName(tolvo::app::shellText::applicationName);
    QApplication::setApplicationDisplayName(tolvo::app::shellText::applicationName);
    QApplication::setDesktopFileName(QString::fromLatin1(tolvo::bundle::applicationIdentifier.data(),
                                                         static_cast<qsizetype>(tolvo::bundle::applicationIdentifier.size())));

    std::unique_ptr<tolvo::app::TolvoApplication> tolvoApp;
    try {
        tolvoApp = std::make_unique<tolvo::app::TolvoApplication>(tolvo::app::TolvoApplication::Configuration{});
    } catch (const tolvo::PersistenceError& error) {
        // Not even a store in memory: nothing can be shown or kept.
        std::cerr << "Tolvo: " << error.what() << '\n';
        QMessageBox::critical(nullptr, tolvo::app::shellText::storeOpenFailedTitle, QString::fromStdString(error.what()));
        return 1;
    }
    tolvoApp->window().show();
    return QApplication::exec();
}
