#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tolvo::platform {

// Replaces (or creates) a file so that readers see either the old content or the new, never a mix:
// a temporary file in the same folder, created with `mode` whatever the umask, written, flushed to
// disk, renamed over the target, and the folder flushed. On failure the old file stays whole and
// the temporary file is removed. Temporary files of the same target that a killed writer left more
// than an hour ago are removed first: no live write takes that long, and writers that share a lock
// remove every leftover under it (removeAtomicWriteLeftovers). Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Removes the temporary files of writeFileAtomically(path, ...) that a writer killed before its
// rename left beside `path`. Only for a caller holding the lock that every writer of `path` takes:
// then no live writer can own one. Failures to remove are ignored (the next writer tries again).
void removeAtomicWriteLeftovers(const std::filesystem::path& path);

// Removes the regular files in `folder` whose names start with `prefix` and that were last modified
// before `olderThan` (by default: all of them); for leftovers of other writers, under the same rule
// as above.
void removeFilesStartingWith(const std::filesystem::path& folder, std::string_view prefix,
                             std::optional<std::filesystem::file_time_type> olderThan = std::nullopt);

// Reads a whole file. None when it does not exist or cannot be read; `error` then tells why.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code* error = nullptr);

// Test seam: steps of writeFileAtomically at which a test may inject a failure.
enum class AtomicWriteStep { create, write, sync, rename };
void setAtomicWriteFailureInjection(std::function<bool(AtomicWriteStep)> shouldFail);

} // namespace tolvo::platform
