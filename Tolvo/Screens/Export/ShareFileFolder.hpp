#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

namespace tolvo::app {

// The private place where the share dialog puts the file it hands to other applications: a folder
// of the process's own (mode 0700, random name) in the user's runtime folder when there is a usable
// one, else in the temporary folder; each file in a subfolder of its own (so two shares of the same
// name never meet), mode 0600. Files are wiped (zero-filled, then removed, see secureDelete) when
// their share is done, and every one still there when this object goes, which the application
// does as it quits. Only files written here are ever wiped, and the folders that processes which
// ended without wiping left behind ("tolvo-share-<pid>-..." of a process no longer running), which
// the first share of the next process takes away. GUI thread only.
class ShareFileFolder {
public:
    // The folder in which the private folder is made (see the class comment).
    static std::filesystem::path defaultParent();

    explicit ShareFileFolder(std::filesystem::path parent = defaultParent());
    ~ShareFileFolder();
    ShareFileFolder(const ShareFileFolder&) = delete;
    ShareFileFolder& operator=(const ShareFileFolder&) = delete;

    // Writes `content` under the cleaned `fileName` (cleanedFileName keeps it inside the folder).
    // The file's path, or none when it could not be written (nothing is left behind then).
    std::optional<std::filesystem::path> write(std::string_view fileName, std::string_view content);

    // Zero-fills and removes a file written here, with its subfolder (and the private folder once
    // empty). Any other path, or a file already wiped, is left alone.
    void wipe(const std::filesystem::path& file);
    void wipeAll();

    // The private folder while it exists.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    const std::set<std::filesystem::path>& files() const { return files_; }

private:
    bool ensureFolder();

    std::filesystem::path parent_;
    std::optional<std::filesystem::path> folder_;
    std::set<std::filesystem::path> files_;
};

} // namespace tolvo::app
