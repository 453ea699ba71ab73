#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <cerrno>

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

// Creates `path` with `contents` and `mode` only if nothing is there yet: the complete file is written
// under a temporary name beside it and linked into place, so a second process racing to create it
// either wins whole or sees the first one's file. False when the file already existed. Throws
// std::system_error.
bool createFileExclusively(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Removes the temporary files of createFileExclusively(path, ...) that a writer killed before its link
// left beside `path`, under the same rule as removeAtomicWriteLeftovers.
void removeExclusiveCreateLeftovers(const std::filesystem::path& path);

// Keeps a copy of a file that is about to be replaced or removed while it may still hold something
// recoverable: "<name>.backup-<UTC time>" beside it (with "-2", "-3", ... when taken), created with
// `mode`. An empty or missing file holds nothing and gets none. The contents read are wiped, since
// files of ours hold secrets. Throws when no copy can be made, so that nothing is destroyed without one.
void keepBackupCopy(const std::filesystem::path& path, mode_t mode);

// Reads a whole file. None when it does not exist or cannot be read; `error` then tells why.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code* error = nullptr);

// Test seam: steps of writeFileAtomically at which a test may inject a failure, with the errno it
// fails with (ENOSPC for a full disk).
enum class AtomicWriteStep { create, write, sync, rename };
void setAtomicWriteFailureInjection(std::function<bool(AtomicWriteStep)> shouldFail, int error = EIO);

} // namespace tolvo::platform
