#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvo::app {

// Where the application's window stands: in front and taking input, visible but behind another
// application's window, or out of sight.
enum class ScenePhase { active, inactive, background };

// The phase of Qt's application state, given whether the main window is minimised or hidden (which
// counts as the background whatever Qt's state says: on X11 a minimised window reports Inactive).
ScenePhase scenePhaseFor(Qt::ApplicationState state, bool windowOutOfSight);

// Follows the application's state and the main window's visibility and reports every change of the
// phase. The phase the window has when the monitor starts is its starting point, not a change.
class ScenePhaseMonitor : public QObject {
    Q_OBJECT

public:
    explicit ScenePhaseMonitor(QWidget* window, QObject* parent = nullptr);

    ScenePhase phase() const { return phase_; }

signals:
    void phaseChanged(tolvo::app::ScenePhase from, tolvo::app::ScenePhase to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reevaluate();

    QPointer<QWidget> window_;
    ScenePhase phase_;
};

} // namespace tolvo::app
