/*
 * Turns Qt's application state and the main window's visibility into a ScenePhase and reports
 * changes. The monitor takes its starting phase at construction, then recomputes on each
 * application-state change and on each show, hide or window-state change of the watched window,
 * emitting phaseChanged only when the phase differs.
 */
#include "Tolvo/Shell/ScenePhase.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace tolvo::app {

ScenePhase scenePhaseFor(Qt::ApplicationState state, bool windowOutOfSight) {
    // Out of sight outranks any state: a minimised window with ApplicationActive gives background.
    if (windowOutOfSight) return ScenePhase::background;
    switch (state) {
    case Qt::ApplicationActive: return ScenePhase::active;
    case Qt::ApplicationInactive: return ScenePhase::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return ScenePhase::background;
    }
    // Reached only for a state outside the four listed cases, which counts as inactive.
    return ScenePhase::inactive;
}

namespace {
// window_ is a QPointer, so a destroyed window reads as null here and counts as out of sight.
bool outOfSight(const QWidget* window) { return window == nullptr || window->isMinimized() || !window->isVisible(); }
} // namespace

ScenePhaseMonitor::ScenePhaseMonitor(QWidget* window, QObject* parent)
    : QObject(parent), window_(window), phase_(scenePhaseFor(QGuiApplication::applicationState(), outOfSight(window))) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ScenePhaseMonitor::reevaluate);
    if (window != nullptr) window->installEventFilter(this);
}

bool ScenePhaseMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide: reevaluate(); break;
        default: break;
        }
    }
    // The event is only watched, never consumed, so the window still handles it.
    return QObject::eventFilter(watched, event);
}

void ScenePhaseMonitor::reevaluate() {
    const ScenePhase next = scenePhaseFor(QGuiApplication::applicationState(), outOfSight(window_));
    if (next == phase_) return;
    const ScenePhase previous = phase_;
    phase_ = next;
    emit phaseChanged(previous, next);
}

} // namespace tolvo::app
