#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "TolvoCore/Models/Schema.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo {

namespace detail {
class StoreTables;
}

// Where a container keeps its store.
struct ModelConfiguration {
    // The store file; none keeps the store in memory only (private to the container, gone with it).
    std::optional<std::filesystem::path> url;
    // How long a write waits for another program's write to finish before it fails as busy.
    std::chrono::milliseconds busyTimeout{writerWaitLimit};
    // Records that belong to a list of another record (environments and variables of a project) are
    // read from the file when that list is first read, or all at once by a fetch of their type,
    // instead of every one at opening: a program that reads one project pays for that project only.
    // What the context answers is the same either way.
    bool loadListsOnDemand = false;
    // How long opening waits for another program's lock (a store it is still setting up, or holds
    // exclusively); none: busyTimeout. A program whose thread must not stall opens without waiting
    // and, when that fails as busy, waits elsewhere (waitUntilOpenable).
    std::optional<std::chrono::milliseconds> openingBusyTimeout;

    static ModelConfiguration file(std::filesystem::path path) { return ModelConfiguration{std::move(path)}; }
    static ModelConfiguration inMemory() { return ModelConfiguration{}; }
    bool isStoredInMemoryOnly() const { return !url.has_value(); }
};

// The store over one SQLite file (or memory) for the schema's record types, with its one main
// context. Opening creates missing folders (mode 0700) and the file (mode 0600; SQLite gives its
// -wal and -shm files the same mode), switches the file to write-ahead logging, enforces foreign
// keys, creates the tables (and the change log that lets readers take in only what changed) when
// missing and loads the records into the main context (see loadListsOnDemand).
// Several containers, in one process or several, may open the same file; each sees the others'
// commits through ModelContext::refreshIfChangedExternally().
class ModelContainer {
public:
    // Throws PersistenceError: cannotCreateFolder, cannotOpenStore, incompatibleStore, storeBusy,
    // readFailed, and storeNotWritable for an existing store file that this program may not write
    // (the file, its folder, or the files SQLite keeps beside it).
    explicit ModelContainer(ModelConfiguration configuration, const Schema& schema = Schema::current());
    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    ModelContext& mainContext() const { return *context_; }

    // Waits, on the calling thread and over a connection of its own, until no other connection
    // holds the store's write lock, at most `limit`; takes nothing. True when the lock was free
    // (always for a store in memory, which nobody else reaches), false when the limit passed. Any
    // thread may call it while the main context works elsewhere: a program that must not stall its
    // own thread waits here on another one, then takes the lock without waiting
    // (ModelContext::WriteTransaction with LockWait::none).
    bool waitForWriteLock(std::chrono::milliseconds limit) const;
    // The same before there is a container: waits, over a connection of its own, until no other
    // connection holds a lock that keeps `configuration`'s existing store from opening (its write
    // lock, which setting up the store needs, or an exclusive lock), at most `limit`; switches the
    // file to write-ahead logging as opening would, and takes nothing. True when free (and for a store
    // in memory), false when the limit passed; any other failure is for the opening to report.
    static bool waitUntilOpenable(const ModelConfiguration& configuration, std::chrono::milliseconds limit);
    const ModelConfiguration& configuration() const { return configuration_; }
    const Schema& schema() const { return schema_; }

private:
    ModelConfiguration configuration_;
    const Schema& schema_;
    platform::SqliteDatabase db_;
    std::unique_ptr<detail::StoreTables> tables_;
    std::unique_ptr<ModelContext> context_;
};

} // namespace tolvo
