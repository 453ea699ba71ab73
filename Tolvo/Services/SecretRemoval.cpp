/*
 * Starts the removal of keychain secrets on a worker and reports back through done.
 */
#include "Tolvo/Services/SecretRemoval.hpp"

#include "TolvoCore/Services/RecordDeletion.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"

namespace tolvo::app {

void removeSecretsInBackground(BackgroundWork* background, KeychainService* keychain, QObject* owner, std::vector<Uuid> ids,
                               std::function<void(int)> done) {
    if (background == nullptr || keychain == nullptr || ids.empty()) return;
    // Taken before ids is moved into the worker's lambda; done receives this count of the ids
    // handed in.
    const int count = static_cast<int>(ids.size());
    background->start(
        owner, [keychain, ids = std::move(ids)] { recordDeletion::removeSecrets(*keychain, ids); },
        [count, done = std::move(done)] {
            if (done) done(count);
        });
}

} // namespace tolvo::app
