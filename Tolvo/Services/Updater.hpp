#pragma once

#include <QObject>

namespace tolvo::app {

// The self-update service: whether a user-initiated check can start now, and the check itself.
// The application is given none on Linux, where the distribution updates it, so no update item is
// offered there. GUI thread only; changes of the flag are signalled on the GUI thread.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    // Starts a user-initiated check and returns at once; what follows is the updater's own.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

// Mirrors an updater's flag for the menu item: it takes the current value at construction and
// follows every later change, for as long as it lives.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT

public:
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    void checkForUpdates() { updater_.checkForUpdates(); }

signals:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheckForUpdates(bool canCheck);

    Updater& updater_;
    bool canCheckForUpdates_ = false;
};

} // namespace tolvo::app
