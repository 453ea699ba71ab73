#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"

namespace tolvo {

// Where a program's store may be, in the order every program tries them.
enum class StoreLocation {
    sharedFile,        // <app-group container>/Library/Application Support/default.store, which every program opens
    automaticLocation, // $HOME/.local/share/tolvo/default.store, seen by no program that opened the shared file
    inMemory,          // nothing survives the process
};

// One place to try. A place that does not exist in this process (no app-group container) has no
// configuration; `unavailable` then says why.
struct StoreCandidate {
    StoreLocation location;
    std::optional<ModelConfiguration> configuration;
    std::string unavailable;
};

// The shared store file inside an app-group container.
std::filesystem::path sharedStoreFile(const std::filesystem::path& groupContainer);
// The automatic location, where a program goes when it cannot open the shared file.
std::filesystem::path automaticStoreFile();

// The places every program tries, in order: the shared file (without a configuration when the
// app-group container cannot be had), the automatic location, memory. Each with the default
// configuration; a program adjusts what it needs (busy timeout, loading on demand) before opening.
std::vector<StoreCandidate> standardStoreCandidates();

// The store that opened, and which candidate it was.
struct OpenedStore {
    std::unique_ptr<ModelContainer> container;
    std::size_t candidateIndex = 0;
};

// Whether a failure to open a store ends the search for one at once: the store is there, but busy
// (storeBusy) or not writable by this program (storeNotWritable). Opening another file then would show
// the user an empty store in place of their data, and split it in two once they add to it.
bool endsStoreSearch(const PersistenceError& error);

// Opens the first candidate that opens. A candidate that fails (or has no configuration) is passed to
// `failed` with the reason, and the next one is tried; a failure that endsStoreSearch is thrown at
// once. When none opens, the last failure is thrown (a PersistenceError cannotOpenStore for an empty
// list or a last candidate without a configuration).
OpenedStore openFirstStore(const std::vector<StoreCandidate>& candidates,
                           const std::function<void(const StoreCandidate& candidate, const std::string& reason)>& failed);

} // namespace tolvo
