#include "TolvoCore/Services/LinkService.hpp"

#include "Platform/AppGroupContainer.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ExclusiveFileLock.hpp"
#include "Platform/PosixFile.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tolvo {

namespace fs = std::filesystem;

namespace {

// Parsing uses the sorted reader (its destruction of deeply nested garbage does not recurse);
// writing uses the ordered one so that "projectName" comes first, as people read it.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view configFileName = ".tolvo";
constexpr std::string_view globalConfigFileName = "links.json";
constexpr std::string_view globalLinksLockName = "links.lock";
constexpr std::string_view globalLinksFolderName = ".tolvo"; // in the home folder, without a container

constexpr std::string_view projectNameKey = "projectName";
constexpr std::string_view defaultEnvironmentKey = "defaultEnvironment";

// A link file belongs to the project's folder and may be shared with it; the global links file is
// the user's own.
constexpr mode_t linkFileMode = 0644;
constexpr mode_t globalLinksFileMode = 0600;
constexpr mode_t globalLinksFolderMode = 0700;

std::optional<LinkService::LinkConfig> decodeConfig(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto project = json.find(projectNameKey);
    if (project == json.end() || !project->is_string()) return std::nullopt;
    LinkService::LinkConfig config{project->get<std::string>(), std::nullopt};
    if (const auto environment = json.find(defaultEnvironmentKey); environment != json.end() && !environment->is_null()) {
        if (!environment->is_string()) return std::nullopt;
        config.defaultEnvironment = environment->get<std::string>();
    }
    return config;
}

OrderedJson encodeConfig(const LinkService::LinkConfig& config) {
    OrderedJson json = OrderedJson::object();
    json[projectNameKey] = config.projectName;
    if (config.defaultEnvironment) json[defaultEnvironmentKey] = *config.defaultEnvironment;
    return json;
}

std::string prettyPrinted(const OrderedJson& json) { return json.dump(2) + "\n"; }

// The type of the entry itself (a symbolic link is not followed); none when it cannot be examined.
std::optional<mode_t> entryType(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & S_IFMT;
}

bool isRegularFile(const fs::path& path) {
    const auto type = entryType(path);
    return type && S_ISREG(*type);
}

// Reads a file that must be a regular file when opened: a link file may sit in any folder, and a
// symbolic link or a named pipe swapped in for it must neither redirect nor block the read. None when
// it is missing or cannot be read.
std::optional<std::string> readRegularFile(const fs::path& path) {
    try {
        return platform::readRegularFileIfPresent(path, platform::SymbolicLinks::refuse);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Creates the folder that holds the global links file (only its last level private); an existing
// folder is fine.
void createFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), ec);
        if (ec) throw fs::filesystem_error("cannot create folder", folder.parent_path(), ec);
    }
    if (::mkdir(folder.c_str(), globalLinksFolderMode) != 0) {
        const int error = errno;
        if (error != EEXIST || !fs::is_directory(folder, ec))
            throw fs::filesystem_error("cannot create folder", folder,
                                       std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category()));
    }
}

bool isBlankText(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string normalizedKey(const std::string& key) {
    std::string normal = fs::path(key).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// True when `ancestor` is `path` itself or one of the folders above it (both normalised).
bool isSameOrAncestor(std::string_view ancestor, std::string_view path) {
    if (ancestor.empty()) return false;
    if (ancestor == path) return true;
    if (ancestor == "/") return path.starts_with('/');
    return path.size() > ancestor.size() && path.starts_with(ancestor) && path[ancestor.size()] == '/';
}

} // namespace

// --- LinkError ------------------------------------------------------------------------------------

namespace {

std::optional<std::string> suggestionFor(LinkError::Case errorCase) {
    switch (errorCase) {
    case LinkError::Case::linkFileNotRegular: return "Remove or rename it, then link the folder again.";
    case LinkError::Case::globalLinksUnreadable: return "Repair or remove the file, then try again.";
    default: return std::nullopt;
    }
}

} // namespace

LinkError::LinkError(Case errorCase, std::string payload)
    : LocalizedError(description(errorCase, payload), suggestionFor(errorCase)), case_(errorCase), payload_(std::move(payload)) {}

std::string LinkError::description(Case errorCase, const std::string& payload) {
    switch (errorCase) {
    case Case::projectNotFound: return "Project '" + payload + "' not found";
    case Case::environmentNotFound: return "Environment '" + payload + "' not found";
    case Case::noStorageAccess: return "Cannot access storage for links";
    case Case::notLinked: return "Current directory is not linked to a project. Use 'tolvo link <project>' first.";
    case Case::linkFileNotRegular: return "Cannot write the link file '" + payload + "': it exists and is not a regular file";
    case Case::globalLinksUnreadable: return "Cannot read the global links file '" + payload + "'; it was left unchanged";
    }
    return {};
}

// --- LinkService ----------------------------------------------------------------------------------

struct LinkService::LoadedLinks {
    GlobalLinks links;
    bool readable = true; // false: the file exists but could not be read or decoded
};

LinkService::LinkService() : usesPlatformFolders_(true) {}

LinkService::LinkService(std::optional<fs::path> container, fs::path home)
    : usesPlatformFolders_(false), container_(std::move(container)), home_(std::move(home)) {}

LinkService& LinkService::shared() {
    static LinkService instance;
    return instance;
}

fs::path LinkService::normalizedPath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
    if (ec) absolute = path;
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

fs::path LinkService::globalLinksPath() const {
    if (usesPlatformFolders_) {
        if (const auto container = platform::appGroupContainer(appGroupIdentifier)) return *container / globalConfigFileName;
        return platform::homeDirectory() / globalLinksFolderName / globalConfigFileName;
    }
    if (container_) return *container_ / globalConfigFileName;
    return home_ / globalLinksFolderName / globalConfigFileName;
}

void LinkService::link(const fs::path& directory, const std::string& projectName,
                       const std::optional<std::string>& defaultEnvironment) const {
    const fs::path file = normalizedPath(directory) / configFileName;
    if (const auto type = entryType(file); type && !S_ISREG(*type))
        throw LinkError(LinkError::Case::linkFileNotRegular, file.string());
    platform::writeFileAtomically(file, prettyPrinted(encodeConfig({projectName, defaultEnvironment})), linkFileMode);
}

void LinkService::unlink(const fs::path& directory) const {
    // Only a regular file is a link file; a ".tolvo" folder (the global links folder in the home
    // folder, without a container) must never go with it.
    const fs::path file = normalizedPath(directory) / configFileName;
    if (isRegularFile(file)) fs::remove(file);
}

std::optional<LinkService::LinkConfig> LinkService::getLink(const fs::path& directory) const {
    const fs::path start = normalizedPath(directory);
    for (fs::path current = start;;) {
        const fs::path file = current / configFileName;
        if (isRegularFile(file)) {
            const auto bytes = readRegularFile(file);
            if (!bytes) return std::nullopt;
            return decodeConfig(Json::parse(*bytes, nullptr, /*allow_exceptions=*/false));
        }
        const fs::path parent = current.parent_path();
        if (parent.empty() || parent == current) break;
        current = parent;
    }
    return getGlobalLink(start);
}

LinkService::LoadedLinks LinkService::loadGlobalLinks() const {
    const fs::path file = globalLinksPath();
    try {
        createFolder(file.parent_path());
    } catch (const std::exception&) {
        // Reading goes on: a missing folder simply means no links.
    }
    std::optional<std::string> bytes;
    try {
        // Our own file: a named pipe, a folder or a symbolic link in its place is unreadable, never waited on.
        bytes = platform::readRegularFileIfPresent(file, platform::SymbolicLinks::refuse);
    } catch (const std::system_error& error) {
        return {{}, error.code() == std::errc::not_a_directory};
    } catch (const std::exception&) {
        return {{}, false};
    }
    if (!bytes) return {};
    // An empty file holds no links (it is what an interrupted plain write leaves), so replacing it
    // loses nothing.
    if (isBlankText(*bytes)) return {};
    const Json json = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return {{}, false};
    LoadedLinks loaded;
    for (const auto& [path, value] : json.items()) {
        auto config = decodeConfig(value);
        if (!config) return {{}, false}; // one bad entry spoils the whole file
        loaded.links.insert_or_assign(path, std::move(*config));
    }
    return loaded;
}

LinkService::GlobalLinks LinkService::loadGlobalLinksForUpdate() const {
    LoadedLinks loaded = loadGlobalLinks();
    // Saving over a file that could not be read would lose every link it holds.
    if (!loaded.readable) throw LinkError(LinkError::Case::globalLinksUnreadable, globalLinksPath().string());
    return std::move(loaded.links);
}

void LinkService::saveGlobalLinks(const GlobalLinks& links) const {
    const fs::path file = globalLinksPath();
    createFolder(file.parent_path());
    OrderedJson json = OrderedJson::object();
    for (const auto& [path, config] : links) json[path] = encodeConfig(config);
    platform::writeFileAtomically(file, prettyPrinted(json), globalLinksFileMode);
}

void LinkService::updateGlobalLinks(const std::function<void(GlobalLinks&)>& change) const {
    const fs::path file = globalLinksPath();
    createFolder(file.parent_path());
    platform::ExclusiveFileLock lock(file.parent_path() / globalLinksLockName, globalLinksFileMode, writerWaitLimit);
    // Under the lock no live writer owns a temporary file of links.json: any is a killed writer's.
    platform::removeAtomicWriteLeftovers(file);
    GlobalLinks links = loadGlobalLinksForUpdate();
    change(links);
    saveGlobalLinks(links);
}

void LinkService::addGlobalLink(const fs::path& directory, const std::string& projectName,
                                const std::optional<std::string>& defaultEnvironment) const {
    const std::string key = normalizedPath(directory).string();
    updateGlobalLinks([&](GlobalLinks& links) { links.insert_or_assign(key, LinkConfig{projectName, defaultEnvironment}); });
}

void LinkService::removeGlobalLink(const fs::path& directory) const {
    const std::string key = normalizedPath(directory).string();
    updateGlobalLinks([&](GlobalLinks& links) { links.erase(key); });
}

std::optional<LinkService::LinkConfig> LinkService::getGlobalLink(const fs::path& directory) const {
    const std::string path = normalizedPath(directory).string();
    const GlobalLinks links = loadGlobalLinks().links;
    // The nearest linked folder wins: the longest key that is the folder or one of its ancestors.
    const LinkConfig* nearest = nullptr;
    std::size_t nearestLength = 0;
    for (const auto& [key, config] : links) {
        const std::string folder = normalizedKey(key);
        if (!isSameOrAncestor(folder, path)) continue;
        if (nearest == nullptr || folder.size() > nearestLength) {
            nearest = &config;
            nearestLength = folder.size();
        }
    }
    if (nearest == nullptr) return std::nullopt;
    return *nearest;
}

LinkService::GlobalLinks LinkService::listGlobalLinks() const { return loadGlobalLinks().links; }

const std::map<std::string, std::vector<std::string>>& LinkService::environmentAliases() {
    static const std::map<std::string, std::vector<std::string>> aliases{
        {"prod", {"Production", "production", "Prod", "PROD", "prod", "live", "Live"}},
        {"dev", {"Development", "development", "Dev", "DEV", "dev", "local", "Local"}},
        {"staging", {"Staging", "staging", "Stage", "STAGE", "stage", "test", "Test"}},
        {"qa", {"QA", "qa", "Quality", "quality"}},
    };
    return aliases;
}

std::optional<std::string> LinkService::resolveEnvironmentName(std::string_view name,
                                                               const std::vector<std::string>& environmentNames) const {
    // Names compare as text does everywhere else: after lower-casing, canonically equivalent
    // spellings (a precomposed or a decomposed "é") are the same name.
    const std::string wanted = comparableEnvironmentName(name);
    std::vector<std::string> lowered;
    lowered.reserve(environmentNames.size());
    for (const std::string& environment : environmentNames) lowered.push_back(comparableEnvironmentName(environment));

    for (const std::string& environment : lowered)
        if (environment == wanted) return std::string(name);

    const auto aliases = environmentAliases().find(wanted);
    if (aliases == environmentAliases().end()) return std::nullopt;
    for (const std::string& alias : aliases->second) {
        const std::string loweredAlias = comparableEnvironmentName(alias);
        for (std::size_t i = 0; i < lowered.size(); ++i)
            if (lowered[i] == loweredAlias) return environmentNames[i];
    }
    return std::nullopt;
}

} // namespace tolvo
