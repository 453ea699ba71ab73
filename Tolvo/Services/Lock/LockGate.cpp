/*
 * Stores the lock flag; setLocked emits lockedChanged only when the value actually changes.
 */
#include "Tolvo/Services/Lock/LockGate.hpp"

namespace tolvo::app {

const QString LockGate::refusalMessage = QStringLiteral("Tolvo is locked.");

LockGate::LockGate(QObject* parent) : QObject(parent) {}

void LockGate::setLocked(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    emit lockedChanged(locked);
}

} // namespace tolvo::app
