/*
 * Lists the places a store can live and opens the first one that works: the shared file in the
 * app-group container, a per-user file under the home directory, then memory. openFirstStore walks
 * the candidates in order and reports each failure through the callback. It stops at once on a
 * busy or read-only store, so the user never sees a fresh empty file in place of their data.
 */
#include "TolvoCore/Persistence/StoreLocation.hpp"

#include <exception>

#include "Platform/AppGroupContainer.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"

namespace tolvo {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view storeFileName = "default.store";
constexpr std::string_view noAppGroup = "no access to the app group folder";
} // namespace

fs::path sharedStoreFile(const fs::path& groupContainer) {
    return groupContainer / "Library" / "Application Support" / std::string(storeFileName);
}

fs::path automaticStoreFile() { return platform::homeDirectory() / ".local" / "share" / "tolvo" / std::string(storeFileName); }

std::vector<StoreCandidate> standardStoreCandidates() {
    std::vector<StoreCandidate> candidates;
    // Without an app-group container the shared candidate still comes first, with no configuration
    // and a reason. openFirstStore then reports it as a failure, and the indices of the other
    // candidates stay the same.
    if (const auto group = platform::appGroupContainer(appGroupIdentifier))
        candidates.push_back({StoreLocation::sharedFile, ModelConfiguration::file(sharedStoreFile(*group)), {}});
    else
        candidates.push_back({StoreLocation::sharedFile, std::nullopt, std::string(noAppGroup)});
    candidates.push_back({StoreLocation::automaticLocation, ModelConfiguration::file(automaticStoreFile()), {}});
    candidates.push_back({StoreLocation::inMemory, ModelConfiguration::inMemory(), {}});
    return candidates;
}

bool endsStoreSearch(const PersistenceError& error) {
    return error.kind() == PersistenceError::Kind::storeBusy || error.kind() == PersistenceError::Kind::storeNotWritable;
}

OpenedStore openFirstStore(const std::vector<StoreCandidate>& candidates,
                           const std::function<void(const StoreCandidate& candidate, const std::string& reason)>& failed) {
    // Keeps the most recent failure, so that when every candidate fails the caller sees the last
    // reason; for the standard list that is the in-memory store's.
    std::exception_ptr lastFailure;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const StoreCandidate& candidate = candidates[i];
        if (!candidate.configuration) {
            lastFailure =
                std::make_exception_ptr(PersistenceError(PersistenceError::Kind::cannotOpenStore, candidate.unavailable));
            failed(candidate, candidate.unavailable);
            continue;
        }
        try {
            return {std::make_unique<ModelContainer>(*candidate.configuration), i};
        } catch (const PersistenceError& error) {
            // Rethrows the original exception unchanged, so the caller learns the store is busy or
            // read-only and no later candidate is tried.
            if (endsStoreSearch(error)) throw;
            lastFailure = std::current_exception();
            failed(candidate, error.what());
        } catch (const std::exception& error) {
            lastFailure = std::current_exception();
            failed(candidate, error.what());
        }
    }
    if (lastFailure) std::rethrow_exception(lastFailure);
    // Reached only for an empty list, since every candidate either returns, throws or sets
    // lastFailure.
    throw PersistenceError(PersistenceError::Kind::cannotOpenStore, "no store location to try");
}

} // namespace tolvo
