// The application as its main() builds it (the palette, the style, the names), over the store of $HOME, for AppScaleBenchmark's
// start figures (FirstPaintProbe.hpp says what it reports). Argument: the settle time in ms.
#include <memory>
#include <string>

#include <QApplication>
#include <QStyle>

#include "FirstPaintProbe.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/UI/ApplicationStyle.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"

int main(int argc, char** argv) {
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));
    QApplication application(argc, argv);
    tolvo::app::keepPlaceholdersReadable(application);
    QApplication::setStyle(tolvo::app::applicationStyle(QApplication::style()->name()));
    QApplication::setApplicationName(tolvo::app::shellText::applicationName);
    QApplication::setApplicationDisplayName(tolvo::app::shellText::applicationName);
    auto tolvoApp = std::make_unique<tolvo::app::TolvoApplication>(tolvo::app::TolvoApplication::Configuration{});
    tolvoApp->window().resize(900, 700);
    tolvo::bench::FirstPaint probe(tolvoApp->window(), tolvo::bench::settleArgument(argc, argv));
    tolvoApp->window().show();
    return QApplication::exec();
}
