#pragma once

#include <QObject>
#include <QString>

namespace tolvo::app {

// Whether the application is locked, for the services and view models whose commands copy, save,
// open, share or change data: while it is, they refuse. The widgets behind the lock are out of reach
// already; this keeps the commands themselves shut, whoever calls them. The application state sets
// it as the lock comes and goes (before anything else hears of the change); tests set it by hand.
// GUI thread only.
class LockGate : public QObject {
    Q_OBJECT

public:
    // What a refused command reports.
    static const QString refusalMessage;

    explicit LockGate(QObject* parent = nullptr);

    bool isLocked() const { return locked_; }
    void setLocked(bool locked);

    // True when there is a gate and it is locked: a service without a gate refuses nothing.
    static bool refuses(const LockGate* gate) { return gate != nullptr && gate->isLocked(); }

signals:
    void lockedChanged(bool locked);

private:
    bool locked_ = false;
};

} // namespace tolvo::app
