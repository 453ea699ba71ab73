/*
 * Finds the tolvo-mcp server program and keeps its entry under "mcpServers" in the assistant's
 * JSON configuration file. findServerBinary probes, in order, the application's folder, a fixed
 * system path, ~/.local/bin and the absolute PATH folders. loadConfigFile classifies the file as
 * missing, a JSON object or unusable, and every write or removal starts from that result,
 * rewriting atomically with the file's mode. autoConfigureSilently tries the home file and then a
 * folder stored in the preferences, and configureInteractively adds a folder request when both
 * fail. A preference flag set by removeConfiguration stops silent configuration until
 * configureInteractively clears it.
 */
#include "Tolvo/Services/MCPAutoConfig.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QLoggingCategory>
#include <nlohmann/json.hpp>

#include "Platform/AppGroupContainer.hpp"
#include "Platform/AtomicFile.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Common/JsonWriter.hpp"

namespace tolvo::app {

namespace fs = std::filesystem;
using json = nlohmann::json;

Q_LOGGING_CATEGORY(mcpAutoConfigLog, "tolvo.mcpautoconfig")

const QString MCPAutoConfig::folderPanelTitle = QStringLiteral("Allow Folder Access");
const QString MCPAutoConfig::folderPanelMessage =
    QStringLiteral("Tolvo needs access to your home folder to configure the Claude MCP integration (~/.claude.json).");
const QString MCPAutoConfig::folderPanelPrompt = QStringLiteral("Allow Access");
const QString MCPAutoConfig::failedToWriteMessage = QStringLiteral("Failed to write configuration");

namespace {

constexpr std::string_view configFileName = ".claude.json";
constexpr std::string_view claudeFolderName = ".claude";
constexpr std::string_view serverProgramName = "tolvo-mcp";
constexpr std::string_view serversMember = "mcpServers";
constexpr std::string_view serverEntryName = "tolvo";
// Owner read and write only. This mode is used only when no existing regular file supplies its own
// mode.
constexpr mode_t newConfigFileMode = 0600;
// setupCommand appends the (possibly quoted) server path to this text.
constexpr std::string_view setupCommandPrefix = "claude mcp add --scope user tolvo -- ";

// The log lines keep the wording of the platform where the granted folder is a bookmark.
namespace logText {
constexpr std::string_view configuredDirectly = "Configured via direct write: ";
constexpr std::string_view configuredViaGrantedFolder = "Configured via bookmark: ";
constexpr std::string_view silentConfigurationFailed = "Silent configuration failed — user interaction needed";
constexpr std::string_view configuredViaFilePanel = "Configured via file panel: ";
constexpr std::string_view storedGrantedFolder = "Stored home directory bookmark";
constexpr std::string_view folderAccessFailed = "Failed to access security-scoped resource";
constexpr std::string_view serializationFailed = "Failed to serialize configuration";
constexpr std::string_view leftAlone = "Left alone, it cannot be read or does not hold a JSON object: ";
} // namespace logText

// Produces "Write failed: domain=<category name> code=<number> — <message>" from the error code
// carried by the exception.
std::string writeFailedLine(const std::system_error& error) {
    return "Write failed: domain=" + std::string(error.code().category().name()) +
           " code=" + std::to_string(error.code().value()) + " — " + error.code().message();
}

// All five conditions must hold. The path must be absolute and must resolve through stat, which
// follows links, to a regular file. access must grant execute to this process. Finally, the path
// must come back unchanged from text::validUtf8.
bool isExecutableRegularFile(const fs::path& path) {
    struct stat st {};
    // The path goes into a JSON text, so it must be UTF-8 as it stands.
    return path.is_absolute() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0 &&
           text::validUtf8(path.native()) == path.native();
}

// The configuration file as found: missing, a JSON object, or something that must not be written
// over (unreadable, not a regular file, a dangling link, not JSON, JSON but not an object).
struct ConfigFile {
    enum class State { missing, object, unusable };

    // The state starts as unusable, so every early return in loadConfigFile that sets nothing
    // means "leave the file alone".
    State state = State::unusable;
    json root;
    fs::path target; // where a write goes: a symbolic link is written through, not replaced
    mode_t mode = newConfigFileMode;
};

// lstat inspects the link itself rather than what it points to. Only ENOENT counts as missing; any
// other failure, such as a permission error, stays unusable.
ConfigFile loadConfigFile(const fs::path& path) {
    ConfigFile file;
    file.target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) file.state = ConfigFile::State::missing;
        return file;
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code error;
        // canonical resolves the whole link chain, so the later write replaces the final file and
        // the link survives. A dangling link fails here and stays unusable.
        file.target = fs::canonical(path, error);
        if (error || ::stat(file.target.c_str(), &st) != 0) return file;
    }
    if (!S_ISREG(st.st_mode)) return file;
    // The mask keeps the permission and special bits but drops the file-type bits, so the rewrite
    // reproduces the mode.
    file.mode = st.st_mode & 07777;
    const auto text = platform::readWholeFile(file.target);
    if (!text) return file;
    // With exceptions turned off, invalid text yields a discarded value instead of throwing.
    json parsed = json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return file;
    file.root = std::move(parsed);
    file.state = ConfigFile::State::object;
    return file;
}

// Returns null for anything that is not an object, so chained lookups through a string or an array
// stop without throwing.
const json* member(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// An empty text counts as unsafe, so setupCommand quotes it as '' rather than letting the argument
// vanish.
bool isShellSafe(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!plain && QStringView(u"/._-+,:@%").indexOf(c) < 0) return false;
    }
    return true;
}

} // namespace

// No folder dialog is set here. Error lines go to the warning level and info lines to the info
// level. An unset PATH becomes an empty search path, so the PATH step finds nothing.
MCPAutoConfig::Environment MCPAutoConfig::systemEnvironment() {
    const std::optional<fs::path> applicationDirectory = platform::executableDirectory();
    const char* searchPath = std::getenv("PATH");
    return Environment{
        .homeDirectory = platform::homeDirectory(),
        .applicationDirectory = applicationDirectory,
        .searchPath = searchPath != nullptr ? searchPath : "",
        .preferences = PreferencesLocation::standard(),
        .requestFolder = {},
        .log =
            [](LogLevel level, const std::string& line) {
                if (level == LogLevel::error)
                    qCWarning(mcpAutoConfigLog).noquote() << QString::fromStdString(line);
                else
                    qCInfo(mcpAutoConfigLog).noquote() << QString::fromStdString(line);
            },
    };
}

MCPAutoConfig::MCPAutoConfig(Environment environment) : environment_(std::move(environment)) {}

void MCPAutoConfig::log(LogLevel level, const std::string& line) const {
    if (environment_.log) environment_.log(level, line);
}

// A fresh settings handle is opened for each read and write; none is kept between calls.
bool MCPAutoConfig::isAutoConfigDisabled() const {
    return readPreference(*environment_.preferences.open(), preference::mcpAutoConfigDisabled);
}

void MCPAutoConfig::setAutoConfigDisabled(bool disabled) const {
    writePreference(*environment_.preferences.open(), preference::mcpAutoConfigDisabled, disabled);
}

bool MCPAutoConfig::detectClaudeInstallation() const {
    std::error_code error;
    // The error_code overload makes an unreadable home folder report as not installed instead of
    // throwing.
    return fs::exists(environment_.homeDirectory / claudeFolderName, error);
}

std::optional<std::string> MCPAutoConfig::findServerBinary() const {
    if (environment_.applicationDirectory) {
        const fs::path sibling = *environment_.applicationDirectory / serverProgramName;
        if (isExecutableRegularFile(sibling)) return sibling.string();
    }
    if (isExecutableRegularFile(environment_.systemCandidate)) return environment_.systemCandidate.string();

    // Trailing slashes are stripped, so "/home/u/" gives "/home/u/.local/bin/tolvo-mcp". An empty
    // home or a home of "/" skips this step.
    std::string home = environment_.homeDirectory.lexically_normal().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (!home.empty() && home != "/") {
        const fs::path local = home + "/.local/bin/" + std::string(serverProgramName);
        if (isExecutableRegularFile(local)) return local.string();
    }

    // The search a shell makes, without starting one; a relative or empty entry (the current
    // folder) is skipped, since the assistant starts the server from folders of its own choosing.
    std::string_view rest = environment_.searchPath;
    // For example, "/usr/bin::bin:/opt/x/" tries /usr/bin/tolvo-mcp and then /opt/x/tolvo-mcp,
    // skipping the empty entry and "bin".
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate(folder);
        if (candidate.back() != '/') candidate += '/';
        candidate += serverProgramName;
        if (isExecutableRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// A missing file, a missing link in the mcpServers → tolvo → command chain, or a command that is
// not a string all give none.
std::optional<std::string> MCPAutoConfig::readConfiguredCommand(const fs::path& configFile) {
    const ConfigFile file = loadConfigFile(configFile);
    if (file.state != ConfigFile::State::object) return std::nullopt;
    const json* servers = member(file.root, serversMember);
    const json* entry = servers ? member(*servers, serverEntryName) : nullptr;
    const json* command = entry ? member(*entry, "command") : nullptr;
    if (command == nullptr || !command->is_string()) return std::nullopt;
    return command->get<std::string>();
}

std::optional<std::string> MCPAutoConfig::configuredCommand() const {
    // Any string command in the home file wins, even one that differs from the found path. The
    // granted folder's file is read only when the home file yields none.
    if (auto command = readConfiguredCommand(homeConfigFile())) return command;
    const auto folder = grantedFolder();
    if (!folder) return std::nullopt;
    return readConfiguredCommand(*folder / configFileName);
}

bool MCPAutoConfig::writeServerEntry(const std::string& binaryPath, const fs::path& configFile) const {
    ConfigFile file = loadConfigFile(configFile);
    if (file.state == ConfigFile::State::unusable) {
        log(LogLevel::error, std::string(logText::leftAlone) + configFile.string());
        return false;
    }
    // A missing file starts from an empty object. An existing root keeps all of its other members.
    json root = file.state == ConfigFile::State::object ? std::move(file.root) : json::object();
    json servers = json::object();
    // A "mcpServers" value that is not an object is replaced. The other server entries inside an
    // object are copied over unchanged.
    if (const json* existing = member(root, serversMember); existing != nullptr && existing->is_object()) servers = *existing;
    json entry = json::object();
    // The tolvo entry is rebuilt whole, so any extra members it had are dropped.
    entry["command"] = binaryPath;
    entry["args"] = json::array();
    servers[std::string(serverEntryName)] = std::move(entry);
    root[std::string(serversMember)] = std::move(servers);

    std::string text;
    // A serialization failure that throws a json exception is logged, and nothing is written.
    try {
        text = prettyPrintedJson(root, JsonSlashes::escaped);
    } catch (const json::exception&) {
        log(LogLevel::error, std::string(logText::serializationFailed));
        return false;
    }
    try {
        // Writes to the resolved link target with the existing mode, or with 0600 for a new file.
        platform::writeFileAtomically(file.target, text, file.mode);
    } catch (const std::system_error& error) {
        log(LogLevel::error, writeFailedLine(error));
        return false;
    }
    return true;
}

bool MCPAutoConfig::writeServerEntryInGrantedFolder(const std::string& binaryPath) const {
    const auto folder = grantedFolder();
    return folder && writeServerEntry(binaryPath, *folder / configFileName);
}

bool MCPAutoConfig::writeServerEntryInFolder(const std::string& binaryPath, const fs::path& folder) const {
    std::error_code error;
    // A chosen folder that is gone or is not a directory is logged and fails before any file is
    // read.
    if (!fs::is_directory(folder, error)) {
        log(LogLevel::error, std::string(logText::folderAccessFailed));
        return false;
    }
    return writeServerEntry(binaryPath, folder / configFileName);
}

// Returns false without logging when there is no entry to remove. The rewrite keeps the other
// servers, and it keeps "mcpServers" even when it becomes empty.
bool MCPAutoConfig::removeServerEntry(const fs::path& configFile) const {
    ConfigFile file = loadConfigFile(configFile);
    if (file.state != ConfigFile::State::object) return false;
    auto servers = file.root.find(serversMember);
    if (servers == file.root.end() || !servers->is_object() || !servers->contains(serverEntryName)) return false;
    servers->erase(std::string(serverEntryName));

    std::string text;
    try {
        text = prettyPrintedJson(file.root, JsonSlashes::escaped);
    } catch (const json::exception&) {
        return false;
    }
    try {
        platform::writeFileAtomically(file.target, text, file.mode);
    } catch (const std::system_error& error) {
        log(LogLevel::error, writeFailedLine(error));
        return false;
    }
    return true;
}

bool MCPAutoConfig::removeServerEntryFromGrantedFolder() const {
    const auto folder = grantedFolder();
    return folder && removeServerEntry(*folder / configFileName);
}

// The folder is stored absolute and lexically normalized, so a relative choice is resolved against
// the current folder at this moment. A failure stores nothing.
void MCPAutoConfig::rememberGrantedFolder(const fs::path& folder) const {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error).lexically_normal();
    if (error || absolute.empty()) return;
    writePreference(*environment_.preferences.open(), preference::mcpGrantedFolder, QString::fromStdString(absolute.string()));
    log(LogLevel::info, std::string(logText::storedGrantedFolder));
}

// An empty stored text, a relative path, or a path that is no longer a directory counts as no
// grant.
std::optional<fs::path> MCPAutoConfig::grantedFolder() const {
    const QString stored = readPreference(*environment_.preferences.open(), preference::mcpGrantedFolder);
    if (stored.isEmpty()) return std::nullopt;
    const fs::path folder(stored.toStdString());
    std::error_code error;
    if (!folder.is_absolute() || !fs::is_directory(folder, error)) return std::nullopt;
    return folder;
}

MCPAutoConfig::ConfigInfo MCPAutoConfig::mcpStatus() const {
    const bool installed = detectClaudeInstallation();
    const auto path = findServerBinary();
    const auto qpath = path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt;
    // Checks run in order: a missing installation wins over a missing program, and the found path
    // is still reported in that case.
    if (!installed) return {Status::claudeNotInstalled(), qpath, false};
    if (!path) return {Status::binaryNotFound(), std::nullopt, true};
    // "Configured" requires the stored command to equal the found path byte for byte. An entry
    // pointing at another copy counts as notConfigured.
    if (configuredCommand() == path) return {Status::configured(*qpath), qpath, true};
    return {Status::notConfigured(), qpath, true};
}

MCPAutoConfig::ConfigInfo MCPAutoConfig::autoConfigureSilently() const {
    // While disabled, nothing is written, but the found path and the installation state are still
    // reported.
    if (isAutoConfigDisabled()) {
        const auto path = findServerBinary();
        return {Status::notConfigured(), path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt,
                detectClaudeInstallation()};
    }
    const bool installed = detectClaudeInstallation();
    const auto path = findServerBinary();
    const auto qpath = path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt;
    if (!installed) return {Status::claudeNotInstalled(), qpath, false};
    if (!path) return {Status::binaryNotFound(), std::nullopt, true};
    if (configuredCommand() == path) return {Status::configured(*qpath), qpath, true};
    // The home file is tried first. A refusal there, such as an unusable file or a failed write,
    // falls through to the granted folder.
    if (writeServerEntry(*path, homeConfigFile())) {
        log(LogLevel::info, std::string(logText::configuredDirectly) + *path);
        return {Status::configured(*qpath), qpath, true};
    }
    if (writeServerEntryInGrantedFolder(*path)) {
        log(LogLevel::info, std::string(logText::configuredViaGrantedFolder) + *path);
        return {Status::configured(*qpath), qpath, true};
    }
    log(LogLevel::info, std::string(logText::silentConfigurationFailed));
    return {Status::notConfigured(), qpath, true};
}

void MCPAutoConfig::configureInteractively(std::function<void(ConfigInfo)> completion) const {
    // The flag is cleared before the silent attempt; otherwise autoConfigureSilently would return
    // at its first check without writing.
    setAutoConfigDisabled(false);
    const ConfigInfo info = autoConfigureSilently();
    // A folder is requested only when the silent attempt did not configure, a program was found,
    // the assistant is installed and a request function exists. In every other case the silent
    // result is passed on directly.
    if (info.status.kind == Status::Kind::configured || !info.binaryPath || !info.isClaudeInstalled ||
        !environment_.requestFolder) {
        completion(info);
        return;
    }
    // Found paths are valid UTF-8, so the text converts back to the same bytes.
    environment_.requestFolder([self = *this, info, completion](std::optional<fs::path> folder) {
        if (!folder) {
            completion(info);
            return;
        }
        // The folder is stored even if the write that follows fails, so later silent runs will try
        // it again.
        self.rememberGrantedFolder(*folder);
        const std::string path = info.binaryPath->toStdString();
        if (self.writeServerEntryInFolder(path, *folder)) {
            self.log(LogLevel::info, std::string(logText::configuredViaFilePanel) + path);
            completion({Status::configured(*info.binaryPath), info.binaryPath, true});
        } else {
            completion({Status::error(failedToWriteMessage), info.binaryPath, true});
        }
    });
}

bool MCPAutoConfig::removeConfiguration() const {
    // Short-circuit: the granted folder is tried only when nothing was removed from the home file.
    // The flag is set only after one removal succeeds.
    if (!removeServerEntry(homeConfigFile()) && !removeServerEntryFromGrantedFolder()) return false;
    setAutoConfigDisabled(true);
    return true;
}

QString MCPAutoConfig::setupCommand(const QString& binaryPath) {
    QString path = binaryPath;
    if (!isShellSafe(path))
        path = QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
    return QString::fromUtf8(setupCommandPrefix.data(), static_cast<qsizetype>(setupCommandPrefix.size())) + path;
}

} // namespace tolvo::app
