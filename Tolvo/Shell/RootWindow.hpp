#pragma once

#include <memory>
#include <optional>

#include <QSize>
#include <QString>

#include "Tolvo/Shell/WindowShield.hpp"
#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/NavigationWindow.hpp"

class QLabel;

namespace tolvo::app {

class AppState;
class MainThreadScheduler;
class SyncIndicator;
class LockScreen;
class MainView;
class MigrationOverlay;
class ModelContextSignals;
class PrivacyOverlay;
class ProjectListPage;
class ScenePhaseMonitor;

// The application's one window ("rootWindow"): the navigation stack with the project list at its root,
// a warning banner while the store is not the shared file ("storeWarningBanner"), and the covers laid
// over everything, from the bottom up: the sync indicator, the migration cover, the lock screen and the
// privacy cover.
// Nothing behind a shown cover takes input, the application's other windows included. While locked,
// the window's content (the navigation stack, the toolbar, the banner) is hidden, not merely covered,
// and sealed from the accessibility bus with everything below the lock screen; it keeps its state (the
// pages, what editors hold, the keyboard focus), which comes back as it was at the unlock.
class RootWindow : public NavigationWindow {
    Q_OBJECT

public:
    // Cover layers, from the bottom up.
    static constexpr int syncIndicatorLayer = 0;
    static constexpr int migrationLayer = 10;
    static constexpr int lockLayer = 20;
    static constexpr int privacyLayer = 30;

    // The window's first size: the usual one, made smaller where the screen's free area (`available`,
    // in device-independent pixels, so already divided by a scale factor) cannot hold it with a window
    // frame around it, but never below the minimum size.
    static QSize firstSize(const QSize& available);

    // The scheduler times the sync indicator's steps.
    RootWindow(const AppServices& services, AppState& state, const std::optional<QString>& storeWarning,
               std::shared_ptr<MainThreadScheduler> scheduler, QWidget* parent = nullptr);
    ~RootWindow() override;

    MainView* mainView() const { return mainView_; }
    ProjectListPage* projectList() const;
    // The covers are made the first time one must be shown (here, at the latest): an unlocked start
    // draws its first picture without them.
    SyncIndicator* syncIndicator() const { return syncIndicator_; }
    MigrationOverlay* migrationOverlay();
    LockScreen* lockScreen();
    PrivacyOverlay* privacyOverlay();
    QLabel* storeWarningBanner() const { return storeWarningBanner_; }
    ScenePhaseMonitor* scenePhaseMonitor() const { return scenePhaseMonitor_; }
    const WindowShield& windowShield() const { return shield_; }

signals:
    // The window came on screen for the first time.
    void firstShown();
    // The window's first paint is done (or, for a window shown and never drawn, a while went by): the
    // start-up steps begin then, so that they never hold the first picture of the project list.
    void firstPainted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void announceFirstPaint();
    void updateCovers();
    // Takes a cover made after the content was hidden for a lock into the content's seal.
    void coverMade(QWidget* cover);
    void hideContent();
    void showContent();

    AppServices services_;
    AppState& state_;
    MainView* mainView_;
    QLabel* storeWarningBanner_ = nullptr;
    SyncIndicator* syncIndicator_;
    MigrationOverlay* migrationOverlay_ = nullptr;
    LockScreen* lockScreen_ = nullptr;
    PrivacyOverlay* privacyOverlay_ = nullptr;
    ModelContextSignals* contextSignals_;
    ScenePhaseMonitor* scenePhaseMonitor_ = nullptr;
    WindowShield shield_;
    bool shownBefore_ = false;
    bool firstPaintSeen_ = false;
    bool firstPaintAnnounced_ = false;
    // While locked: what was sealed and what was hidden, and where the keyboard focus was.
    bool contentHidden_ = false;
    QList<QPointer<QWidget>> sealedContent_;
    QList<QPointer<QWidget>> hiddenContent_;
    QPointer<QWidget> focusBeforeLock_;
};

} // namespace tolvo::app
