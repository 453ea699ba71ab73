#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

// The private place where the share dialog puts the file it hands to other applications: a folder
// of the process's own (mode 0700, random name) in the user's runtime folder when there is a usable
// one, else in the temporary folder; each file in a subfolder of its own (so two shares of the same
// name never meet), mode 0600. Files are wiped (zero-filled, then removed, see secureDelete) when the
// wipes scheduled for them come due (wipeLater), and every one still there when this object goes,
// which the application does as it quits (also on SIGTERM, SIGINT and SIGHUP). Only files written here
// are ever wiped, and the folders that processes which ended without wiping left behind
// ("tolvo-share-<pid>-..." of a process no longer running, killed or crashed), which this object takes
// away when it is made (the application's start) and before each share. GUI thread only.
class ShareFileFolder {
public:
    // The folder in which the private folder is made (see the class comment).
    static std::filesystem::path defaultParent();

    // Makes the timers of scheduled wipes; Qt timers when none (tests fire theirs by hand).
    using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>()>;

    explicit ShareFileFolder(std::filesystem::path parent = defaultParent(), TimerFactory makeTimer = {});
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
    // Wipes `file` (as wipe does) `delay` from now, on a timer of its own: every call schedules one
    // more wipe, which a later one neither delays nor cancels, and which outlives whatever asked for
    // it (a dialog that closes). One that comes due after the file went does nothing.
    void wipeLater(const std::filesystem::path& file, std::chrono::milliseconds delay);

    // The private folder while it exists.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    const std::set<std::filesystem::path>& files() const { return files_; }

private:
    bool ensureFolder();

    std::filesystem::path parent_;
    TimerFactory makeTimer_;
    std::optional<std::filesystem::path> folder_;
    std::set<std::filesystem::path> files_;
    // Timers of scheduled wipes; those done are dropped when the next is scheduled (never inside
    // their own call).
    std::vector<std::unique_ptr<SingleShotTimer>> wipeTimers_;
};

} // namespace tolvo::app
