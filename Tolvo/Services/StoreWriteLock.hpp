#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo::app {

class BackgroundWork;
class LockGate;

// The store's write lock for a screen's write, without the window ever waiting for it. Other
// programs (tolvo-mcp) write the same store; while one of them holds the lock, a write that waited
// for it on the GUI thread would freeze the window for as long as the store's busy timeout allows.
//
// whenHeld() takes the lock at once when it is free and calls the write right away, so an
// uncontended write is as synchronous as it always was. When another program holds it, a worker
// waits on a connection of its own (ModelContainer::waitForWriteLock) while the screen shows that
// it waits (isWaiting()), and once the lock is free the GUI thread takes it without waiting and
// calls the write. The whole wait is bounded by the store's busy timeout, as a write that waited in
// place would be; past it the write is called without the lock and with the reason, which the
// screen reports as it reports any failed save.
//
// The write runs inside a ModelContext::WriteTransaction (with other programs' commits merged):
// its checks see the latest commit and nobody commits between them and its save. The transaction
// ends with the save, with Held::release(), or when the Held handed over goes. Write transactions
// the write opens itself (a record deletion) join it.
//
// One per screen (a view model's child); a write asked for while one waits is refused. Writes are
// dropped with it: a screen that closed while waiting is never called back. GUI thread only.
class StoreWriteLock : public QObject {
    Q_OBJECT

public:
    // The lock as handed to a write: held (an open write transaction) or not had, with the reason.
    class Held {
    public:
        explicit operator bool() const { return transaction_ != nullptr; }
        // Why the lock could not be had (another program kept it past the limit, or the store
        // failed): the text a screen shows for a failed save.
        const QString& error() const { return error_; }
        // Ends the transaction now, with nothing written unless the write has saved.
        void release() { transaction_.reset(); }

    private:
        friend class StoreWriteLock;
        std::unique_ptr<ModelContext::WriteTransaction> transaction_;
        QString error_;
    };
    using Write = std::function<void(Held lock)>;

    // `background` runs the waits; both must outlive the lock. Without background work a write
    // never waits: a lock another program holds fails it at once.
    StoreWriteLock(ModelContext& context, BackgroundWork* background, QObject* parent = nullptr);
    ~StoreWriteLock() override;

    // Calls `write` on the GUI thread with the lock held, at once when it is free, otherwise once
    // the other program let go of it (or, past the limit, without it). While the application is
    // locked (storeWriteRefusal) the write is called at once without the lock and with that reason,
    // and nothing waits. False, calling nothing, while
    // an earlier write still waits.
    bool whenHeld(Write write);

    // A write waits for another program to let go of the lock.
    bool isWaiting() const;

signals:
    void waitingChanged(bool waiting);

private:
    struct Waiting;
    // Tries without waiting; when busy and time is left, waits on a worker and comes back here.
    void attempt();
    void finish(Held lock);

    ModelContext& context_;
    BackgroundWork* background_;
    std::unique_ptr<Waiting> waiting_;
};

// The application's lock over its store: while `gate` reports the application locked, screens write
// nothing to `context`, whether through StoreWriteLock::whenHeld or after asking storeWriteRefusal. The
// application sets the gate of its main context, and takes it away (null) before the context goes.
// GUI thread only.
void guardStoreWrites(const ModelContext& context, const LockGate* gate);
// Why a screen may not change `context` now (the application is locked); none when it may. Screens
// whose change needs no write transaction ask it first.
std::optional<QString> storeWriteRefusal(const ModelContext& context);

} // namespace tolvo::app
