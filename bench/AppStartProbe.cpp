// The application as main() starts it (the same preparation, then the window over the store of $HOME,
// opened directly), for AppScaleBenchmark's start figures (FirstPaintProbe.hpp says what it reports).
// Argument: the settle time in ms.
#include <memory>
#include <string>

#include <QApplication>

#include "FirstPaintProbe.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "Tolvo/Shell/ApplicationSetup.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"

int main(int argc, char** argv) {
    tolvo::ProcessIdentity::setBundleIdentifier(std::string(tolvo::bundle::applicationIdentifier));
    QApplication application(argc, argv);
    tolvo::app::prepareApplication(application);
    auto tolvoApp = std::make_unique<tolvo::app::TolvoApplication>(tolvo::app::TolvoApplication::Configuration{});
    tolvoApp->window().resize(900, 700);
    tolvo::bench::FirstPaint probe(tolvoApp->window(), tolvo::bench::settleArgument(argc, argv));
    tolvoApp->window().show();
    return QApplication::exec();
}
