/*
 * Keeps at most one pending secret, with its due time on the injected clock, and drives a
 * single-shot timer toward that time. copySecretToClipboard stores the secret, computes clearDue_
 * and arms the timer. When the timer fires, clearWhenDue re-arms for the remainder if the clock is
 * still short; otherwise it clears through clearIfStillHolding, which compares the clipboard's
 * text with the secret. Every copy and clearClipboard first cancels the pending clear, and
 * quitting clears a pending secret the same guarded way.
 */
#include "Tolvo/Services/ClipboardService.hpp"

#include <algorithm>

#include <QCoreApplication>

#include "Tolvo/Services/Lock/LockGate.hpp"

namespace tolvo::app {

ClipboardService::ClipboardService(std::shared_ptr<Clipboard> clipboard, std::unique_ptr<SingleShotTimer> timer, BootClock clock,
                                   QObject* parent)
    : QObject(parent), clipboard_(std::move(clipboard)), timer_(std::move(timer)), clock_(std::move(clock)) {
    // Without an application object no quit hook is connected, so a pending secret is cleared only
    // by its timer.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ClipboardService::clearPendingSecret);
}

ClipboardService::~ClipboardService() = default;

ClipboardService& ClipboardService::shared() {
    // A function-local static, built on the first call and parented to the application object.
    static ClipboardService* service = new ClipboardService(
        std::make_shared<SystemClipboard>(), std::make_unique<BootClockTimer>(), bootClockNow, QCoreApplication::instance());
    return *service;
}

void ClipboardService::cancelPendingClear() {
    timer_->stop();
    pendingSecret_.reset();
}

bool ClipboardService::copyToClipboard(const QString& text) {
    // The refusal comes before cancelPendingClear, so a refused copy leaves an earlier pending
    // clear in place.
    if (LockGate::refuses(lockGate_)) return false;
    cancelPendingClear();
    clipboard_->setText(text, false);
    return true;
}

bool ClipboardService::copySecretToClipboard(const QString& text) {
    if (LockGate::refuses(lockGate_)) return false;
    cancelPendingClear();
    clipboard_->setText(text, true);
    clearClipboardAfterDelay(text);
    return true;
}

void ClipboardService::clearClipboardAfterDelay(const QString& text) {
    cancelPendingClear();
    pendingSecret_ = text;
    clearDue_ = clock_() + clearDelay;
    armClear();
}

void ClipboardService::armClear() {
    // The time left is rounded up so the timer never fires a fraction early: 1.2 ms left becomes 2
    // ms. A due time already past yields 0 after the max.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(clearDue_ - clock_());
    timer_->start(std::max(left, std::chrono::milliseconds(0)), [this] { clearWhenDue(); });
}

void ClipboardService::clearWhenDue() {
    if (!pendingSecret_) return;
    // Woken before the clock says it is due (a timer on another clock): wait out the rest.
    if (clock_() < clearDue_) {
        armClear();
        return;
    }
    // The secret is taken out and reset before clearing, so hasPendingClear is already false when
    // the clipboard changes.
    const QString secret = std::move(*pendingSecret_);
    pendingSecret_.reset();
    clearIfStillHolding(secret);
}

void ClipboardService::clearClipboard() {
    cancelPendingClear();
    clipboard_->clear();
}

void ClipboardService::clearPendingSecret() {
    if (!pendingSecret_) return;
    const QString secret = std::move(*pendingSecret_);
    // The secret is copied out first because cancelPendingClear resets pendingSecret_.
    cancelPendingClear();
    clearIfStillHolding(secret);
}

void ClipboardService::clearIfStillHolding(const QString& text) {
    const auto current = clipboard_->text();
    if (current && *current == text) clipboard_->clear();
}

bool copyToClipboard(const QString& text) { return ClipboardService::shared().copyToClipboard(text); }

bool copySecretToClipboard(const QString& text) { return ClipboardService::shared().copySecretToClipboard(text); }

void clearClipboard() { ClipboardService::shared().clearClipboard(); }

} // namespace tolvo::app
