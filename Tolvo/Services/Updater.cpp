/*
 * Keeps a copy of the updater's "can check" flag for the menu and re-signals it only when the
 * value actually changes.
 */
#include "Tolvo/Services/Updater.hpp"

namespace tolvo::app {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent) : QObject(parent), updater_(updater) {
    // The connection is made before the current value is read, so a change that comes right after
    // construction is not missed.
    connect(&updater_, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::setCanCheckForUpdates);
    setCanCheckForUpdates(updater_.canCheckForUpdates());
}

void CheckForUpdatesViewModel::setCanCheckForUpdates(bool canCheck) {
    // An unchanged value emits nothing. At construction, a false flag matches the default and
    // stays silent.
    if (canCheck == canCheckForUpdates_) return;
    canCheckForUpdates_ = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace tolvo::app
