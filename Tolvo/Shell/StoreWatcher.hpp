#pragma once

#include <chrono>

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tolvo {
class ModelContext;
}

namespace tolvo::app {

// Brings changes other programs (tolvo-mcp, the command-line tool) commit to the store into the main
// context: on every tick of its timer it asks the context to merge them, and the context's change
// observers then rebuild the lists and close pages whose record is gone.
class StoreWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval{1000};

    // Ticks with `timer` when given (tests drive it by hand), otherwise with a timer of its own at
    // defaultInterval. The watcher starts the timer; the context must outlive the watcher.
    explicit StoreWatcher(ModelContext& context, QTimer* timer = nullptr, QObject* parent = nullptr);

    QTimer* timer() const { return timer_; }

public slots:
    // Merges what other programs committed; true when something changed. A store that cannot be read
    // right now (busy, or gone for a moment) is tried again at the next tick.
    bool poll();

private:
    ModelContext& context_;
    QPointer<QTimer> timer_;
};

} // namespace tolvo::app
