/*
 * Puts an opaque lock cover over a window and drives authentication from it. A non-spontaneous
 * show resets the failure state and, when a passcode check exists, marks a prompt as pending.
 * promptWhenOnScreen then waits until the window is exposed and posts authenticate() to the event
 * loop. Each attempt ends in attemptFinished, which counts failures and offers a retry alert.
 * refresh() rebuilds every widget's look from isAuthenticating_, failedAttempts_ and the
 * authenticator, and runs after each change. Window events received through the event filter
 * re-run a prompt that is still pending.
 */
#include "Tolvo/Shell/LockScreen.hpp"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {
// Failed attempts in a row before the "disable security" button appears. The first two failures
// keep it hidden and the third shows it. A success or a new show resets the count.
constexpr int attemptsBeforeWayOut = 3;
} // namespace

// busy_ is a child of the unlock button, so refresh() places it inside the button.
LockScreen::LockScreen(const AppServices& services, QWidget* covered, int layer)
    : CoverOverlay(covered, layer), services_(services), icon_(plainLabel({}, this)), unlock_(new QPushButton(this)),
      busy_(new QProgressBar(unlock_)), disableSecurity_(new QPushButton(shellText::disableSecurity, this)),
      unavailable_(plainLabel(shellText::noPasswordCheck, this)), quit_(new QPushButton(shellText::quit, this)) {
    setObjectName(QStringLiteral("lockScreen"));
    setAccessibleName(shellText::lockedTitle);
    setAccessibleDescription(shellText::lockedMessage);
    // The keyboard focus the cover takes lands on the unlock button: Space or Return unlocks.
    setFocusProxy(unlock_);

    icon_->setObjectName(QStringLiteral("lockIcon"));
    markDecorative(icon_);
    icon_->setAlignment(Qt::AlignCenter);

    auto* title = plainLabel(shellText::lockedTitle, this);
    title->setObjectName(QStringLiteral("lockTitle"));
    title->setFont(systemFont(28, QFont::Bold, FontDesign::Rounded));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignCenter);
    auto* message = plainLabel(shellText::lockedMessage, this);
    message->setObjectName(QStringLiteral("lockMessage"));
    message->setFont(systemFont(15));
    message->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 178);"));
    message->setAlignment(Qt::AlignCenter);

    unavailable_->setObjectName(QStringLiteral("lockUnavailableMessage"));
    unavailable_->setFont(systemFont(13));
    unavailable_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
    unavailable_->setAlignment(Qt::AlignCenter);
    unavailable_->setWordWrap(true);
    quit_->setObjectName(QStringLiteral("lockQuitButton"));
    quit_->setCursor(Qt::PointingHandCursor);
    quit_->setFlat(true);
    quit_->setStyleSheet(QStringLiteral("QPushButton#lockQuitButton { color: white; border: 1px solid rgba(255,255,255,120); "
                                        "border-radius: 8px; padding: 6px 16px; }"));
    // The quit button only emits quitRequested, and what quitting means is left to whoever is
    // connected.
    connect(quit_, &QPushButton::clicked, this, &LockScreen::quitRequested);

    disableSecurity_->setObjectName(QStringLiteral("disableSecurityButton"));
    disableSecurity_->setFont(systemFont(15));
    disableSecurity_->setFlat(true);
    disableSecurity_->setCursor(Qt::PointingHandCursor);
    disableSecurity_->setStyleSheet(QStringLiteral("QPushButton#disableSecurityButton { color: #FF453A; border: none; }"));
    connect(disableSecurity_, &QPushButton::clicked, this, &LockScreen::disableSecurity);

    unlock_->setObjectName(QStringLiteral("unlockButton"));
    unlock_->setFont(systemFont(17, QFont::DemiBold));
    unlock_->setFixedHeight(56);
    unlock_->setCursor(Qt::PointingHandCursor);
    unlock_->setStyleSheet(QStringLiteral("QPushButton#unlockButton { background: white; color: black; border: none; "
                                          "border-radius: 16px; padding: 0 16px; }"
                                          "QPushButton#unlockButton:disabled { background: rgba(255, 255, 255, 200); }"));
    connect(unlock_, &QPushButton::clicked, this, &LockScreen::authenticate);
    busy_->setObjectName(QStringLiteral("unlockProgress"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(120, 6);
    busy_->hide();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(title);
    texts->addWidget(message);

    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(unavailable_);
    bottom->addSpacing(12);
    bottom->addWidget(quit_, 0, Qt::AlignHCenter);
    bottom->addSpacing(24);
    bottom->addWidget(disableSecurity_, 0, Qt::AlignHCenter);
    bottom->addSpacing(16);
    bottom->addWidget(unlock_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 0, 32, 48);
    layout->setSpacing(48);
    // Stretches above and below the icon and texts centre them in the space left over. The bottom
    // group sits 48 pixels above the lower edge.
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addLayout(texts);
    layout->addStretch(1);
    layout->addLayout(bottom);

    // A change of biometric type changes both the icon and the button text.
    connect(services_.authManager, &BiometricAuthManager::biometricTypeChanged, this, &LockScreen::refresh);
    // The window coming back from being minimised is when a pending prompt may come.
    covered->window()->installEventFilter(this);
    refresh();
}

bool LockScreen::eventFilter(QObject* watched, QEvent* event) {
    // A window state change, for example a restore from minimised, gives a still-pending prompt
    // another try.
    if (watched == window() && event->type() == QEvent::WindowStateChange) promptWhenOnScreen();
    // The window counts as exposed already when its expose event is delivered.
    if (watched == exposeWatched_ && event->type() == QEvent::Expose) promptWhenOnScreen();
    // The base overlay's own filtering still sees every event.
    return CoverOverlay::eventFilter(watched, event);
}

void LockScreen::showEvent(QShowEvent* event) {
    CoverOverlay::showEvent(event);
    // A spontaneous show, such as the window being restored, keeps the current failure count and
    // pending state.
    if (event->spontaneous()) return;
    // Each time the lock comes anew it starts afresh, and asks at once.
    failedAttempts_ = 0;
    showError_ = false;
    errorMessage_.clear();
    refresh();
    // Without a passcode check nothing is prompted, and refresh() shows the explanation and the
    // quit button instead.
    promptPending_ = services_.authManager->isPasscodeAvailable();
    promptWhenOnScreen();
}

void LockScreen::hideEvent(QHideEvent* event) {
    // A minimised window hides its children too; only a lock that went away drops its prompt.
    if (!event->spontaneous()) promptPending_ = false;
    CoverOverlay::hideEvent(event);
}

void LockScreen::promptWhenOnScreen() {
    if (!promptPending_) return;
    // Only once the window is on screen, that is placed by the window manager (which on X11 comes
    // before the first expose): a dialog opened earlier is centred on where the window was asked to be.
    if (QWindow* handle = window()->windowHandle(); handle != nullptr && !handle->isExposed()) {
        // The filter is installed once per handle, so repeated calls do not stack filters.
        if (exposeWatched_ != handle) {
            handle->installEventFilter(this);
            exposeWatched_ = handle;
        }
        return;
    }
    // The prompt runs on a later turn of the event loop, and the lambda checks again. A hide may
    // have dropped the prompt, or the window may have been minimised in the meantime. In both
    // early-return cases promptPending_ stays as it is, so a later state change or expose retries.
    QTimer::singleShot(0, this, [this] {
        if (!promptPending_ || !isVisible() || window()->isMinimized()) return;
        authenticate();
    });
}

void LockScreen::refresh() {
    const auto type = services_.authManager->biometricType();
    const QString symbol = BiometricAuthManager::iconName(type);
    icon_->setPixmap(SymbolIcon::pixmap(symbol, QSize(80, 80), Qt::white, devicePixelRatioF()));
    unlock_->setIcon(isAuthenticating_ ? QIcon() : SymbolIcon::icon(symbol, Qt::black));
    const QString unlockText = shellText::unlockWith(BiometricAuthManager::displayName(type));
    unlock_->setText(isAuthenticating_ ? QString() : unlockText);
    // While it shows only the progress bar, a screen reader still hears what the button does.
    unlock_->setAccessibleName(unlockText);
    unlock_->setEnabled(!isAuthenticating_);
    // This centres the bar in the button. For example, a 300-wide button and the 120-by-6 bar in
    // the 56-high button give the position (90, 25).
    busy_->move((unlock_->width() - busy_->width()) / 2, (unlock_->height() - busy_->height()) / 2);
    busy_->setVisible(isAuthenticating_);
    disableSecurity_->setVisible(failedAttempts_ >= attemptsBeforeWayOut);
    // Without a passcode check the unlock button stays, and the explanation and quit button are
    // added.
    const bool noCheck = !services_.authManager->isPasscodeAvailable();
    unavailable_->setVisible(noCheck);
    quit_->setVisible(noCheck);
}

void LockScreen::setAuthenticating(bool authenticating) {
    isAuthenticating_ = authenticating;
    refresh();
}

void LockScreen::authenticate() {
    // The pending prompt is cleared first, so a prompt already posted to the event loop finds
    // nothing to do. A click during a running attempt is ignored.
    promptPending_ = false;
    if (isAuthenticating_) return;
    setAuthenticating(true);
    services_.authManager->authenticate(
        BiometricAuthManager::unlockReason, [this](bool success) { attemptFinished(success); }, this);
}

void LockScreen::disableSecurity() {
    if (isAuthenticating_) return;
    setAuthenticating(true);
    // This asks for the passcode only. On success the security settings go back to their defaults
    // and the authenticator is marked unlocked. The result is then counted like any other attempt.
    services_.authManager->authenticateWithPasscode(
        [this](bool success) {
            if (success) {
                services_.securitySettings->resetToDefaults();
                services_.authManager->setUnlocked(true);
            }
            attemptFinished(success);
        },
        this);
}

void LockScreen::attemptFinished(bool success) {
    if (success) {
        failedAttempts_ = 0;
    } else {
        // Only failures count, and this counter is what unhides the "disable security" button.
        ++failedAttempts_;
        errorMessage_ = shellText::authenticationFailedMessage;
        showError_ = true;
    }
    // The button is restored before the alert opens, so it is usable behind it.
    setAuthenticating(false);
    if (!success) showFailure();
}

void LockScreen::showFailure() {
    AlertRequest request{shellText::authenticationFailedTitle,
                         shellText::authenticationFailedTitle,
                         errorMessage_,
                         {{shellText::tryAgain, AlertButtonRole::Normal,
                           [this] {
                               showError_ = false;
                               authenticate();
                           }},
                          {shellText::cancel, AlertButtonRole::Cancel, [this] { showError_ = false; }}},
                         QMessageBox::Warning};
    services_.alerts->ask(this, request);
}

void LockScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Opaque: not even the outline of a project name may show through.
    painter.fillRect(rect(), Qt::black);
}

} // namespace tolvo::app
