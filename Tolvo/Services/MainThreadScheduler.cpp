#include "Tolvo/Services/MainThreadScheduler.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace tolvo::app {

void QtMainThreadScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task) {
    // The application object as context keeps the call on the GUI thread whichever thread asks.
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(task));
}

} // namespace tolvo::app
