#pragma once

#include <functional>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

class QObject;

namespace tolvo {
class KeychainService;
}

namespace tolvo::app {

class BackgroundWork;

// Removes the secret values of committed deletions from the keyring and the secrets file on a worker
// (recordDeletion::removeSecrets), then calls `done` (on the GUI thread, unless `owner` is gone) with
// how many it removed. With no keychain, no background work or no ids, nothing runs and `done` is not
// called. Every screen that deletes records removes their secrets this one way.
void removeSecretsInBackground(BackgroundWork* background, KeychainService* keychain, QObject* owner, std::vector<Uuid> ids,
                               std::function<void(int)> done = {});

} // namespace tolvo::app
