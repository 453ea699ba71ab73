/*
 * Gives the QApplication its style, its names and its desktop file name, and keeps placeholders
 * readable, all before any window is made.
 */
#include "Tolvo/Shell/ApplicationSetup.hpp"

#include <QApplication>
#include <QStyle>

#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/ApplicationStyle.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

namespace tolvo::app {

void prepareApplication(QApplication& application) {
    keepPlaceholdersReadable(application);
    // The style is chosen from the name of the style in use at this point.
    QApplication::setStyle(applicationStyle(QApplication::style()->name()));
    QApplication::setApplicationName(shellText::applicationName);
    QApplication::setApplicationDisplayName(shellText::applicationName);
    // The identifier is passed with an explicit length, so fromLatin1 needs no terminating null.
    QApplication::setDesktopFileName(
        QString::fromLatin1(bundle::applicationIdentifier.data(), static_cast<qsizetype>(bundle::applicationIdentifier.size())));
}

} // namespace tolvo::app
