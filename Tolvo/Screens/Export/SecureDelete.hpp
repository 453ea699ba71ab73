#pragma once

#include <filesystem>

namespace tolvo::app {

// Overwrites a shared file's bytes with zeros, then removes it, so that the text it held does not
// linger in free blocks of the folder (usually a memory file system) after sharing. Only a regular
// file is overwritten, and a symbolic link is never followed: the link itself is removed and what it
// points to is left alone. Nothing is reported: a missing file, one that cannot be opened or
// removed, is simply left as it is.
void secureDelete(const std::filesystem::path& file) noexcept;

} // namespace tolvo::app
