#include "Tolvo/Shell/SharedModelContainer.hpp"

#include <iostream>

#include "Platform/AppGroupContainer.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

namespace tolvo::app {

namespace fs = std::filesystem;

fs::path SharedModelContainer::sharedStorePath(const fs::path& container) {
    return container / "Library" / "Application Support" / "default.store";
}

fs::path SharedModelContainer::automaticStorePath() { return DataStore::automaticStoreFile(); }

std::vector<StoreCandidate> SharedModelContainer::standardCandidates() {
    std::vector<StoreCandidate> candidates;
    if (const auto container = platform::appGroupContainer(appGroupIdentifier))
        candidates.push_back({StoreLocation::sharedFile, ModelConfiguration::file(sharedStorePath(*container))});
    candidates.push_back({StoreLocation::automaticLocation, ModelConfiguration::file(automaticStorePath())});
    candidates.push_back({StoreLocation::inMemory, ModelConfiguration::inMemory()});
    return candidates;
}

SharedModelContainer SharedModelContainer::open(const std::vector<StoreCandidate>& candidates) {
    std::optional<PersistenceError> lastError;
    for (const StoreCandidate& candidate : candidates) {
        try {
            return SharedModelContainer(std::make_unique<ModelContainer>(candidate.configuration), candidate.location);
        } catch (const PersistenceError& error) {
            if (error.kind() == PersistenceError::Kind::storeBusy) throw;
            // The reason goes to stderr only: it names a path and SQLite's text, never a stored value.
            std::cerr << "Tolvo: cannot open the store";
            if (candidate.configuration.url) std::cerr << " " << *candidate.configuration.url;
            std::cerr << ": " << error.what() << '\n';
            lastError = error;
        }
    }
    if (lastError) throw *lastError;
    throw PersistenceError(PersistenceError::Kind::cannotOpenStore, "no store location to try");
}

std::optional<QString> SharedModelContainer::fallbackWarning() const {
    switch (location_) {
    case StoreLocation::sharedFile: return std::nullopt;
    case StoreLocation::automaticLocation: {
        const auto& url = container_->configuration().url;
        return shellText::storeAtAutomaticLocation(url ? QString::fromStdString(url->string()) : QString());
    }
    case StoreLocation::inMemory: return shellText::storeInMemory;
    }
    return std::nullopt;
}

} // namespace tolvo::app
