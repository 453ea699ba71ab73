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
// the temporary file is removed. Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Reads a whole file. None when it does not exist or cannot be read; `error` then tells why.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code* error = nullptr);

// Test seam: steps of writeFileAtomically at which a test may inject a failure.
enum class AtomicWriteStep { create, write, sync, rename };
void setAtomicWriteFailureInjection(std::function<bool(AtomicWriteStep)> shouldFail);

} // namespace tolvo::platform
