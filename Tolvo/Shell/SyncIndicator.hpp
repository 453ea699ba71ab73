#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QString>

#include "Tolvo/Services/Sync/SyncState.hpp"
#include "Tolvo/UI/CoverOverlay.hpp"

class QLabel;
class QHBoxLayout;

namespace tolvo::app {

class ActivitySpinner;
class CircularProgressView;
class MainThreadScheduler;

// The sync status pill at the top centre of the window's content. It comes when a sync starts or a
// problem arises, shows a title and the state's text while expanded, and after a completed sync
// collapses (1.5 s) and leaves (3 s) by itself. A click toggles the expansion; the pill never starts
// a sync. It stays hidden while cloud sync is unavailable (always on Linux). Only the pill takes
// clicks: the rest of the window stays reachable around it.
//
// Named "syncIndicator"; its parts "syncPill", "syncPillIcon" (or "activitySpinner"), "syncPillTitle",
// "syncPillStatus" and "circularProgress".
class SyncIndicator : public CoverOverlay {
    Q_OBJECT

public:
    struct Look {
        QString title;
        std::optional<QString> symbol; // none: the spinner
        QColor color;
    };
    static Look lookOf(SyncState::Kind kind);

    // Delayed steps run through `scheduler` (tests move its clock by hand).
    SyncIndicator(QWidget* covered, int layer, std::shared_ptr<MainThreadScheduler> scheduler);

    // The first state given is where the indicator starts; each later one is a change.
    void setSyncState(const SyncState& state);
    void setCloudSyncAvailable(bool available);

    const SyncState& syncState() const { return state_; }
    bool isExpanded() const { return isExpanded_; }
    // The pill is on screen (before the availability is taken into account).
    bool showsPill() const { return showView_; }
    bool isCloudSyncAvailable() const { return available_; }

    void toggleExpanded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stateChanged(const SyncState& from, const SyncState& to);
    void setExpanded(bool expanded);
    void setShowView(bool show);
    void after(std::chrono::milliseconds delay, void (SyncIndicator::*step)(bool), bool value);
    void buildPill();
    void refresh();
    void place();

    std::shared_ptr<MainThreadScheduler> scheduler_;
    SyncState state_;
    bool hasState_ = false;
    bool available_ = false;
    bool isExpanded_ = false;
    bool showView_ = false;

    QWidget* pill_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QLabel* icon_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    QWidget* texts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    CircularProgressView* progress_ = nullptr;
};

} // namespace tolvo::app
