#include "Tolvo/Screens/Settings/CopiedFlag.hpp"

namespace tolvo::app {

TimerFactory qtTimers() {
    return [] { return std::make_unique<QtSingleShotTimer>(); };
}

CopiedFlag::CopiedFlag(std::unique_ptr<SingleShotTimer> timer, QObject* parent) : QObject(parent), timer_(std::move(timer)) {}

void CopiedFlag::copied() {
    setShown(true);
    if (!timer_->isActive()) timer_->start(shownFor, [this] { setShown(false); });
}

void CopiedFlag::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    emit shownChanged(shown);
}

} // namespace tolvo::app
