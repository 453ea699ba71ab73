#pragma once

#include "TolvoCore/Common/LocalizedError.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

class LinkError : public LocalizedError {
public:
    enum class Case {
        projectNotFound,     // payload: the project name
        environmentNotFound, // payload: the environment name
        noStorageAccess,
        notLinked,
        linkFileNotRegular,    // payload: the path of the ".tolvo" entry that is in the way
        globalLinksUnreadable, // payload: the path of the global links file, left as it was
    };

    explicit LinkError(Case errorCase, std::string payload = {});

    Case errorCase() const { return case_; }
    const std::string& payload() const { return payload_; }

    static std::string description(Case errorCase, const std::string& payload);

private:
    Case case_;
    std::string payload_;
};

// Links folders to projects for the command-line tool: a ".tolvo" file inside the folder, found by
// walking up from any folder below it, or an entry of the global links file "links.json" (in the
// app-group container, or ~/.tolvo/ without one). Folder paths are taken absolute and lexically
// normal, without a trailing "/"; symbolic links in them are not resolved.
//
// Files are replaced atomically. A ".tolvo" that is not a regular file (a folder, a symbolic link)
// is never written, removed or read as a link. A global links file that exists but cannot be read or
// decoded is never replaced: adding or removing a link then fails with `globalLinksUnreadable`. The
// global links file is ours: a named pipe, a folder or a symbolic link in its place is unreadable
// (never waited on), and updates take a lock with the same bounded wait as the store.
class LinkService {
public:
    struct LinkConfig {
        std::string projectName;
        std::optional<std::string> defaultEnvironment;

        friend bool operator==(const LinkConfig&, const LinkConfig&) = default;
    };
    // Folder path to link.
    using GlobalLinks = std::map<std::string, LinkConfig>;

    // The process's instance; it finds the container and the home folder anew on every call.
    static LinkService& shared();

    // An instance over explicit folders: the global links file is `container`/links.json, or
    // `home`/.tolvo/links.json when there is no container.
    LinkService(std::optional<std::filesystem::path> container, std::filesystem::path home);

    // Writes `directory`/.tolvo, replacing an earlier link file. The folder is not created.
    void link(const std::filesystem::path& directory, const std::string& projectName,
              const std::optional<std::string>& defaultEnvironment = std::nullopt) const;
    // Removes `directory`/.tolvo when it is a link file; does nothing otherwise.
    void unlink(const std::filesystem::path& directory) const;
    // The nearest link file at or above `directory`; the global link only when there is none. A link
    // file that cannot be read or decoded gives none, without looking further.
    std::optional<LinkConfig> getLink(const std::filesystem::path& directory) const;

    // Records `directory` in the global links file, replacing an earlier link of the same path.
    void addGlobalLink(const std::filesystem::path& directory, const std::string& projectName,
                       const std::optional<std::string>& defaultEnvironment = std::nullopt) const;
    // Removes the global link of `directory`; the file is rewritten even when there was none.
    void removeGlobalLink(const std::filesystem::path& directory) const;
    // The global link of `directory` or, failing that, of its nearest linked ancestor.
    std::optional<LinkConfig> getGlobalLink(const std::filesystem::path& directory) const;
    // Every global link; empty when the file is missing, unreadable or undecodable.
    GlobalLinks listGlobalLinks() const;

    // The environment that `name` stands for among a project's environment names (in the order of
    // the project's environments): `name` itself when an environment has that name in any letter
    // case, otherwise the stored name of the first environment that one of its aliases names.
    std::optional<std::string> resolveEnvironmentName(std::string_view name,
                                                      const std::vector<std::string>& environmentNames) const;

    // Short environment names and the names they stand for, in the order they are tried.
    static const std::map<std::string, std::vector<std::string>>& environmentAliases();

    // `path` made absolute (against the current folder) and lexically normal, without a trailing "/".
    static std::filesystem::path normalizedPath(const std::filesystem::path& path);

private:
    LinkService();

    struct LoadedLinks;
    std::filesystem::path globalLinksPath() const;
    LoadedLinks loadGlobalLinks() const;
    // Reads, changes and replaces the global links file under "links.lock" beside it, so that two
    // programs adding links at once keep both, after removing what a killed writer left behind.
    void updateGlobalLinks(const std::function<void(GlobalLinks&)>& change) const;
    GlobalLinks loadGlobalLinksForUpdate() const;
    void saveGlobalLinks(const GlobalLinks& links) const;

    bool usesPlatformFolders_;
    std::optional<std::filesystem::path> container_;
    std::filesystem::path home_;
};

} // namespace tolvo
