#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "TolvoCore/Persistence/ModelContainer.hpp"

namespace tolvo::app {

// Where the application's store ended up.
enum class StoreLocation {
    sharedFile,        // <container>/Library/Application Support/default.store, which tolvo-mcp opens too
    automaticLocation, // $HOME/.local/share/tolvo/default.store, seen by no other program
    inMemory,          // nothing survives the process
};

struct StoreCandidate {
    StoreLocation location;
    ModelConfiguration configuration;
};

// The application's one model container, opened once at start-up: the shared store file first, then
// the automatic location, then memory. Only a store that is busy (another program holds it locked past
// the busy timeout) stops the fallback: opening another store then would show the user an empty list
// in place of their projects.
class SharedModelContainer {
public:
    // The shared file (when the app group's container is usable), the automatic location, memory.
    static std::vector<StoreCandidate> standardCandidates();
    static std::filesystem::path sharedStorePath(const std::filesystem::path& container);
    static std::filesystem::path automaticStorePath();

    // Tries the candidates in order. Throws the last PersistenceError when none opens, or at once the
    // storeBusy error of a busy store.
    static SharedModelContainer open(const std::vector<StoreCandidate>& candidates);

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
