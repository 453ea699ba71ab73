#include "Tolvo/Shell/StoreWatcher.hpp"

#include <QTimer>

#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"

namespace tolvo::app {

StoreWatcher::StoreWatcher(ModelContext& context, QTimer* timer, QObject* parent)
    : QObject(parent), context_(context), timer_(timer) {
    if (timer_ == nullptr) {
        timer_ = new QTimer(this);
        timer_->setInterval(defaultInterval);
    }
    connect(timer_, &QTimer::timeout, this, &StoreWatcher::poll);
    timer_->start();
}

bool StoreWatcher::poll() {
    try {
        return context_.refreshIfChangedExternally();
    } catch (const PersistenceError&) {
        return false;
    }
}

} // namespace tolvo::app
