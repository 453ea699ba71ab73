#include "Tolvo/Shell/SharedModelContainer.hpp"

#include <iostream>

#include "Tolvo/Shell/ShellText.hpp"

namespace tolvo::app {

namespace {
void reportFailure(const StoreCandidate& candidate, const std::string& reason) {
    // A place this process cannot have (no app-group folder) is no failure worth a line.
    if (!candidate.configuration) return;
    // The reason goes to stderr only: it names a path and SQLite's text, never a stored value.
    std::cerr << "Tolvo: cannot open the store";
    if (candidate.configuration->url) std::cerr << " " << *candidate.configuration->url;
    std::cerr << ": " << reason << '\n';
}
} // namespace

SharedModelContainer SharedModelContainer::open(const std::vector<StoreCandidate>& candidates) {
    OpenedStore opened = openFirstStore(candidates, reportFailure);
    const StoreLocation location = candidates[opened.candidateIndex].location;
    return SharedModelContainer(std::move(opened.container), location);
}

SharedModelContainer SharedModelContainer::openWithoutWaiting(const std::vector<StoreCandidate>& candidates,
                                                              std::optional<std::size_t>& busyCandidate) {
    busyCandidate.reset();
    std::vector<StoreCandidate> withoutWaiting = candidates;
    for (StoreCandidate& candidate : withoutWaiting)
        if (candidate.configuration) candidate.configuration->openingBusyTimeout = std::chrono::milliseconds(0);
    // The candidates are tried in order and each one that fails is reported before the next is tried,
    // so the one that ended the search is the first not reported.
    std::size_t failed = 0;
    try {
        OpenedStore opened =
            openFirstStore(withoutWaiting, [&failed](const StoreCandidate& candidate, const std::string& reason) {
                ++failed;
                reportFailure(candidate, reason);
            });
        return SharedModelContainer(std::move(opened.container), candidates[opened.candidateIndex].location);
    } catch (const PersistenceError& error) {
        if (error.kind() == PersistenceError::Kind::storeBusy && failed < candidates.size()) busyCandidate = failed;
        throw;
    }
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
