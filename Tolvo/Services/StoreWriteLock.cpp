/*
 * Keeps a registry of gates, one per context, that refuses writes while the application is locked,
 * and drives the retry loop of StoreWriteLock. whenHeld() records the write with a single
 * deadline, and attempt() then tries a transaction without waiting. If the store is busy and time
 * is left, a worker waits and then calls attempt() again on the GUI thread. Any other outcome goes
 * to finish(), which hands the write its Held.
 */
#include "Tolvo/Services/StoreWriteLock.hpp"

#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"

namespace tolvo::app {

namespace {
std::map<const ModelContext*, const LockGate*>& storeGates() {
    // Keyed by the address of the context; a null gate erases the entry rather than storing null.
    static std::map<const ModelContext*, const LockGate*> gates;
    return gates;
}
} // namespace

void guardStoreWrites(const ModelContext& context, const LockGate* gate) {
    if (gate == nullptr)
        storeGates().erase(&context);
    else
        storeGates()[&context] = gate;
}

std::optional<QString> storeWriteRefusal(const ModelContext& context) {
    const auto found = storeGates().find(&context);
    if (found == storeGates().end() || !LockGate::refuses(found->second)) return std::nullopt;
    return LockGate::refusalMessage;
}

struct StoreWriteLock::Waiting {
    Write write;
    std::chrono::steady_clock::time_point deadline;
    // The screen was told that the write waits (only once the lock was found taken).
    bool announced = false;
};

StoreWriteLock::StoreWriteLock(ModelContext& context, BackgroundWork* background, QObject* parent)
    : QObject(parent), context_(context), background_(background) {}

StoreWriteLock::~StoreWriteLock() = default;

bool StoreWriteLock::isWaiting() const { return waiting_ && waiting_->announced; }

bool StoreWriteLock::whenHeld(Write write) {
    if (waiting_) return false;
    const std::chrono::milliseconds limit = context_.container().configuration().busyTimeout;
    // The deadline is fixed once, here. For example, with a 5000 ms busy timeout and a worker that
    // returns at 3000 ms to a store that is still busy, the next wait gets about 2000 ms.
    waiting_ = std::make_unique<Waiting>(Waiting{std::move(write), std::chrono::steady_clock::now() + limit});
    attempt();
    return true;
}

void StoreWriteLock::attempt() {
    Held lock;
    // Asked again after a wait: the application may have locked meanwhile.
    if (auto refusal = storeWriteRefusal(context_)) {
        lock.error_ = *refusal;
        finish(std::move(lock));
        return;
    }
    try {
        // The transaction is asked not to wait, so contention shows up here as an error instead of
        // the window waiting.
        lock.transaction_ = std::make_unique<ModelContext::WriteTransaction>(context_, ModelContext::LockWait::none);
    } catch (const PersistenceError& error) {
        lock.error_ = QString::fromStdString(error.what());
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(waiting_->deadline - std::chrono::steady_clock::now());
        if (error.kind() == PersistenceError::Kind::storeBusy && left.count() > 0 && background_ != nullptr) {
            // The container outlives every screen and the workers (the application waits for them).
            const ModelContainer& container = context_.container();
            background_->start(
                this, [&container, left] { container.waitForWriteLock(left); }, [this] { attempt(); });
            if (!waiting_->announced) {
                waiting_->announced = true;
                emit waitingChanged(true);
            }
            return;
        }
    } catch (const std::exception& error) {
        lock.error_ = QString::fromStdString(error.what());
    }
    finish(std::move(lock));
}

void StoreWriteLock::finish(Held lock) {
    // Cleared first: the write may ask for the lock again (its next step).
    const std::unique_ptr<Waiting> done = std::move(waiting_);
    // Only a write that was announced as waiting gets the matching false, so an uncontended write
    // emits nothing.
    if (done->announced) emit waitingChanged(false);
    if (done->write) done->write(std::move(lock));
}

} // namespace tolvo::app
