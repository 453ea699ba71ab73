#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/StoreLocation.hpp"

namespace tolvo::app {

// The application's one model container, opened once at start-up from the places every program
// tries (standardStoreCandidates(), by the rule of openFirstStore: a busy store, or an existing one
// this user cannot write, stops the search, because opening another store then would show the user an
// empty list in place of their projects).
// What is the application's own is how it reports: each failed place on stderr, and a warning in the
// window while the store is not the shared file.
class SharedModelContainer {
public:
    // Tries the candidates in order. Throws the last PersistenceError when none opens, or at once the
    // storeBusy or storeNotWritable error (naming the file and why) of a store that ends the search.
    // Every candidate is opened with its lists loaded on demand.
    static SharedModelContainer open(std::vector<StoreCandidate> candidates);

    SharedModelContainer(SharedModelContainer&&) noexcept = default;
    SharedModelContainer& operator=(SharedModelContainer&&) noexcept = default;

    ModelContainer& container() const { return *container_; }
    ModelContext& mainContext() const { return container_->mainContext(); }
    StoreLocation location() const { return location_; }

    // What the window says while the store is not the shared file; none for the shared file.
    std::optional<QString> fallbackWarning() const;

private:
    SharedModelContainer(std::unique_ptr<ModelContainer> container, StoreLocation location)
        : container_(std::move(container)), location_(location) {}

    std::unique_ptr<ModelContainer> container_;
    StoreLocation location_;
};

} // namespace tolvo::app
