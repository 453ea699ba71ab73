#include "Tolvo/Services/ClipboardService.hpp"

#include <QCoreApplication>

namespace tolvo::app {

ClipboardService::ClipboardService(std::shared_ptr<Clipboard> clipboard, std::unique_ptr<SingleShotTimer> timer, QObject* parent)
    : QObject(parent), clipboard_(std::move(clipboard)), timer_(std::move(timer)) {
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ClipboardService::clearPendingSecret);
}

ClipboardService::~ClipboardService() = default;

ClipboardService& ClipboardService::shared() {
    static ClipboardService* service = new ClipboardService(std::make_shared<SystemClipboard>(),
                                                            std::make_unique<QtSingleShotTimer>(), QCoreApplication::instance());
    return *service;
}

void ClipboardService::cancelPendingClear() {
    timer_->stop();
    pendingSecret_.reset();
}

void ClipboardService::copyToClipboard(const QString& text) {
    cancelPendingClear();
    clipboard_->setText(text, false);
}

void ClipboardService::copySecretToClipboard(const QString& text) {
    cancelPendingClear();
    clipboard_->setText(text, true);
    clearClipboardAfterDelay(text);
}

void ClipboardService::clearClipboardAfterDelay(const QString& text) {
    cancelPendingClear();
    pendingSecret_ = text;
    timer_->start(clearDelay, [this] {
        if (!pendingSecret_) return;
        const QString secret = std::move(*pendingSecret_);
        pendingSecret_.reset();
        clearIfStillHolding(secret);
    });
}

void ClipboardService::clearClipboard() {
    cancelPendingClear();
    clipboard_->clear();
}

void ClipboardService::clearPendingSecret() {
    if (!pendingSecret_) return;
    const QString secret = std::move(*pendingSecret_);
    cancelPendingClear();
    clearIfStillHolding(secret);
}

void ClipboardService::clearIfStillHolding(const QString& text) {
    const auto current = clipboard_->text();
    if (current && *current == text) clipboard_->clear();
}

void copyToClipboard(const QString& text) { ClipboardService::shared().copyToClipboard(text); }

void copySecretToClipboard(const QString& text) { ClipboardService::shared().copySecretToClipboard(text); }

void clearClipboard() { ClipboardService::shared().clearClipboard(); }

} // namespace tolvo::app
