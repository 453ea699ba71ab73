#include "Tolvo/Shell/SharedModelContainer.hpp"

#include <iostream>

#include "Tolvo/Shell/ShellText.hpp"

namespace tolvo::app {

SharedModelContainer SharedModelContainer::open(std::vector<StoreCandidate> candidates) {
    // The first screen shows projects with their counts: a project's environments and variables are
    // read when one of its lists is, so start-up and memory do not grow with the whole store.
    for (auto& candidate : candidates)
        if (candidate.configuration) candidate.configuration->loadListsOnDemand = true;
    OpenedStore opened = openFirstStore(candidates, [](const StoreCandidate& candidate, const std::string& reason) {
        // A place this process cannot have (no app-group folder) is no failure worth a line.
        if (!candidate.configuration) return;
        // The reason goes to stderr only: it names a path and SQLite's text, never a stored value.
        std::cerr << "Tolvo: cannot open the store";
        if (candidate.configuration->url) std::cerr << " " << *candidate.configuration->url;
        std::cerr << ": " << reason << '\n';
    });
    const StoreLocation location = candidates[opened.candidateIndex].location;
    return SharedModelContainer(std::move(opened.container), location);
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
