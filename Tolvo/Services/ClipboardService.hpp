#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "Tolvo/Services/BootClock.hpp"
#include "Tolvo/Services/Clipboard.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

class LockGate;

// Copies text to the clipboard and takes secrets off it again: a secret copy is cleared after
// clearDelay, and when the application quits, but only while the clipboard still holds exactly
// what was copied, so whatever the user copied since is left alone. At most one clear is pending:
// every copy cancels the one before. GUI thread only.
//
// The delay is measured on the clock that runs on while the machine sleeps: a secret copied just
// before a suspend is due 30 seconds after the copy, which may be the moment of waking. The timer
// (a BootClockTimer, which fires at wake) is asked for the time left on that clock, and the clear
// happens only once the clock says it is due.
//
// While the lock gate reports the application locked, nothing is copied: a copy then refuses and
// says so by returning false. Clearing is always allowed.
class ClipboardService : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds clearDelay{30};

    ClipboardService(std::shared_ptr<Clipboard> clipboard, std::unique_ptr<SingleShotTimer> timer, BootClock clock = bootClockNow,
                     QObject* parent = nullptr);
    ~ClipboardService() override;

    // The process-wide service over the system clipboard, created on first use and owned by the
    // application object; every screen copies through it.
    static ClipboardService& shared();

    // The application's lock; none means copies are never refused.
    void setLockGate(const LockGate* gate) { lockGate_ = gate; }
    const LockGate* lockGate() const { return lockGate_; }

    // Cancels a pending clear, then replaces the clipboard's content with `text`. Nothing clears it.
    // False, with nothing copied, while the application is locked.
    bool copyToClipboard(const QString& text);
    // Copies `text` marked as a secret (kept out of clipboard managers' history) and clears it after
    // clearDelay or at quit if it is still there. False, with nothing copied, while locked.
    bool copySecretToClipboard(const QString& text);
    // Arms the timed clear for `text`, replacing any pending one.
    void clearClipboardAfterDelay(const QString& text);
    // Cancels a pending clear and empties the clipboard.
    void clearClipboard();
    // What the application does as it quits: clears a secret still waiting for its timed clear.
    void clearPendingSecret();

    bool hasPendingClear() const { return pendingSecret_.has_value(); }

private:
    void cancelPendingClear();
    void armClear();
    void clearWhenDue();
    void clearIfStillHolding(const QString& text);

    std::shared_ptr<Clipboard> clipboard_;
    std::unique_ptr<SingleShotTimer> timer_;
    BootClock clock_;
    std::optional<QString> pendingSecret_;
    std::chrono::nanoseconds clearDue_{};
    const LockGate* lockGate_ = nullptr;
};

// The shared service's operations, for screens.
bool copyToClipboard(const QString& text);
bool copySecretToClipboard(const QString& text);
void clearClipboard();

} // namespace tolvo::app
