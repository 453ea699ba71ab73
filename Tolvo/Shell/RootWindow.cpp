#include "Tolvo/Shell/RootWindow.hpp"

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/MainView.hpp"
#include "Tolvo/Shell/MigrationOverlay.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"
#include "Tolvo/Shell/PrivacyOverlay.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/ScenePhase.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/SyncIndicator.hpp"
#include "Tolvo/UI/AccessibilitySeal.hpp"
#include "Tolvo/UI/GoneRecordNotice.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TitleFollower.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {
constexpr QSize defaultWindowSize(700, 600);
constexpr QSize minimumWindowSize(500, 450);
// The title bar and borders a window manager puts around the window, which must fit on the screen too.
constexpr QSize windowFrameAllowance(16, 48);
// A window shown but not drawn (started minimised, on another desktop) still runs its start-up steps.
constexpr int undrawnWindowWaitMs = 2000;

QWidget* makeBanner(const QString& text, QLabel*& label, QWidget* parent) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("storeWarningFrame"));
    banner->setStyleSheet(QStringLiteral("#storeWarningFrame { background: #FFF4CE; border-bottom: 1px solid #E0C97A; }"
                                         "#storeWarningFrame QLabel { color: #5C4400; }"));
    auto* icon = plainLabel({}, banner);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(16, 16), QColor(0xB2, 0x6B, 0x00),
                                       banner->devicePixelRatioF()));
    markDecorative(icon);
    label = plainLabel(text, banner);
    label->setObjectName(QStringLiteral("storeWarningBanner"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return banner;
}
} // namespace

QSize RootWindow::firstSize(const QSize& available) {
    if (available.isEmpty()) return defaultWindowSize;
    return defaultWindowSize.boundedTo(available - windowFrameAllowance).expandedTo(minimumWindowSize);
}

RootWindow::RootWindow(const AppServices& services, AppState& state, const std::optional<QString>& storeWarning,
                       std::shared_ptr<MainThreadScheduler> scheduler, QWidget* parent)
    : NavigationWindow(parent), services_(services), state_(state), shield_(this) {
    setObjectName(QStringLiteral("rootWindow"));
    resize(firstSize(screen() != nullptr ? screen()->availableGeometry().size() : QSize()));
    setMinimumSize(minimumWindowSize);
    setUnifiedTitleAndToolBarOnMac(true);

    // The banner sits above the navigation stack, inside the window's central area.
    QWidget* stack = takeCentralWidget();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (storeWarning) layout->addWidget(makeBanner(*storeWarning, storeWarningBanner_, central));
    layout->addWidget(stack, 1);
    setCentralWidget(central);

    mainView_ = new MainView(services_, *navigationStack(), *this, this);
    connect(this, &RootWindow::firstShown, mainView_, &MainView::listAppeared);

    // Pages showing a record that is gone (deleted here or by another program) close. A deletion by
    // another program is told, with anything typed into them and not saved offered for copying; what
    // the user deleted here needs no word.
    contextSignals_ = new ModelContextSignals(*services_.modelContext, this);
    connect(contextSignals_, &ModelContextSignals::changed, this, [this](ModelContextChange change) {
        NavigationStack* pages = navigationStack();
        std::optional<GoneRecordNotice> notice;
        if (change == ModelContextChange::storeChangedExternally) notice = GoneRecordNotice::combined(pages->goneRecordNotices());
        pages->popPagesWithGoneRecords();
        if (notice && services_.alerts != nullptr) notice->present(*services_.alerts, pages, services_.clipboard);
    });

    syncIndicator_ = new SyncIndicator(this, syncIndicatorLayer, std::move(scheduler));
    if (CloudKitSyncService* sync = services_.syncService) {
        syncIndicator_->setCloudSyncAvailable(sync->isCloudSyncAvailable());
        syncIndicator_->setSyncState(sync->syncState());
        connect(sync, &CloudKitSyncService::syncStateChanged, syncIndicator_, &SyncIndicator::setSyncState);
        connect(sync, &CloudKitSyncService::isCloudSyncAvailableChanged, syncIndicator_, &SyncIndicator::setCloudSyncAvailable);
    }

    connect(&state_, &AppState::isMigratingChanged, this, &RootWindow::updateCovers);
    connect(&state_, &AppState::isLockedChanged, this, &RootWindow::updateCovers);
    connect(&state_, &AppState::showPrivacyScreenChanged, this, &RootWindow::updateCovers);
    updateCovers();
}

RootWindow::~RootWindow() {
    // The base destructors hide the window, and a hidden window reads as the background: the monitor
    // would move the application state, whose signals would call back into this half-destroyed
    // window. Both links go before anything of the window is torn down.
    delete scenePhaseMonitor_;
    scenePhaseMonitor_ = nullptr;
    disconnect(&state_, nullptr, this, nullptr);
}

ProjectListPage* RootWindow::projectList() const { return mainView_->projectList(); }

MigrationOverlay* RootWindow::migrationOverlay() {
    if (migrationOverlay_ == nullptr) {
        migrationOverlay_ = new MigrationOverlay(this, migrationLayer);
        coverMade(migrationOverlay_);
    }
    return migrationOverlay_;
}

LockScreen* RootWindow::lockScreen() {
    if (lockScreen_ == nullptr) {
        lockScreen_ = new LockScreen(services_, this, lockLayer);
        connect(lockScreen_, &LockScreen::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return lockScreen_;
}

PrivacyOverlay* RootWindow::privacyOverlay() {
    if (privacyOverlay_ == nullptr) privacyOverlay_ = new PrivacyOverlay(this, privacyLayer);
    return privacyOverlay_;
}

void RootWindow::coverMade(QWidget* cover) {
    if (!contentHidden_) return;
    AccessibilitySeal::seal(cover);
    sealedContent_.append(cover);
}

void RootWindow::updateCovers() {
    const bool locked = state_.isLocked();
    const bool privacy = state_.showPrivacyScreen();
    const bool migrating = state_.isMigrating();
    // Made before the content is hidden, so that the lock's seal finds the covers below it.
    if (migrating) migrationOverlay();
    if (locked) lockScreen();
    if (privacy) privacyOverlay();
    // Other windows and the content go before a cover comes up and come back only after it went.
    if (locked || privacy) shield_.update(locked, privacy);
    if (locked) hideContent();
    if (migrationOverlay_ != nullptr) migrationOverlay_->setVisible(migrating);
    if (lockScreen_ != nullptr) lockScreen_->setVisible(locked);
    if (privacyOverlay_ != nullptr) privacyOverlay_->setVisible(privacy);
    if (!locked) showContent();
    shield_.update(locked, privacy);
    // The title bar stays visible over a cover: it names the application, not the hidden page.
    titleFollower()->setOverride(locked || privacy ? std::optional(shellText::applicationName) : std::nullopt);
}

void RootWindow::hideContent() {
    if (contentHidden_) return;
    contentHidden_ = true;
    focusBeforeLock_ = focusWidget();
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || widget == lockScreen_ || widget == privacyOverlay_) continue;
        AccessibilitySeal::seal(widget);
        sealedContent_.append(widget);
        // The covers below the lock show nothing of the data and keep their own state.
        if (qobject_cast<CoverOverlay*>(widget) != nullptr || widget->isHidden()) continue;
        widget->hide();
        hiddenContent_.append(widget);
    }
}

void RootWindow::showContent() {
    if (!contentHidden_) return;
    contentHidden_ = false;
    for (const QPointer<QWidget>& widget : std::exchange(hiddenContent_, {}))
        if (widget != nullptr) widget->show();
    // What pages asked for while sealed (alerts, sheets) comes as they are unsealed.
    for (const QPointer<QWidget>& widget : std::exchange(sealedContent_, {}))
        if (widget != nullptr) AccessibilitySeal::unseal(widget);
    if (QWidget* focus = std::exchange(focusBeforeLock_, nullptr); focus != nullptr && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

void RootWindow::showEvent(QShowEvent* event) {
    NavigationWindow::showEvent(event);
    if (shownBefore_ || event->spontaneous()) return;
    shownBefore_ = true;
    // The phase the window opens in is where it starts; only later changes count.
    scenePhaseMonitor_ = new ScenePhaseMonitor(this, this);
    connect(scenePhaseMonitor_, &ScenePhaseMonitor::phaseChanged, &state_, &AppState::handleScenePhaseChange);
    QTimer::singleShot(undrawnWindowWaitMs, this, &RootWindow::announceFirstPaint);
    emit firstShown();
}

void RootWindow::paintEvent(QPaintEvent* event) {
    NavigationWindow::paintEvent(event);
    if (std::exchange(firstPaintSeen_, true)) return;
    // The window is drawn first and its pages after it, in this same pass: announced once it is over.
    QMetaObject::invokeMethod(this, &RootWindow::announceFirstPaint, Qt::QueuedConnection);
}

void RootWindow::announceFirstPaint() {
    if (std::exchange(firstPaintAnnounced_, true)) return;
    emit firstPainted();
}

} // namespace tolvo::app
