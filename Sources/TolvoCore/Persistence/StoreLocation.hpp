#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TolvoCore/Persistence/ModelContainer.hpp"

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

// Opens the first candidate that opens. A candidate that fails (or has no configuration) is passed to
// `failed` with the reason, and the next one is tried; a busy store ends the search at once with its
// PersistenceError (storeBusy), because opening another file then would split the user's data in two.
// When none opens, the last failure is thrown (a PersistenceError cannotOpenStore for an empty list or
// a last candidate without a configuration).
OpenedStore openFirstStore(const std::vector<StoreCandidate>& candidates,
                           const std::function<void(const StoreCandidate& candidate, const std::string& reason)>& failed);

} // namespace tolvo
