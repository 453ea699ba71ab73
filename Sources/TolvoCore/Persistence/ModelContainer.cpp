#include "TolvoCore/Persistence/ModelContainer.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "TolvoCore/Persistence/StoreTables.hpp"
#include "Platform/PosixFile.hpp"

namespace tolvo {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kStoreFileMode = 0600;

// `error` is errno as read right after the failed call, before building any text could change it.
std::string systemError(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

// Creates the missing folders of `folder`, each private to the user; existing ones stay as they are.
void createFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), kFolderMode) == 0) {
            ::chmod(it->c_str(), kFolderMode); // the umask may have taken bits away; keep it exactly 0700
        } else if (const int mkdirError = errno; mkdirError != EEXIST) {
            throw PersistenceError(PersistenceError::Kind::cannotCreateFolder, systemError(*it, mkdirError));
        }
    }
}

// Creates the store file before SQLite does, so that it is private from the first byte whatever the
// umask. An existing file is left as it is.
void createStoreFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kStoreFileMode);
    if (fd >= 0) {
        ::fchmod(fd, kStoreFileMode);
        ::close(fd);
        return;
    }
    if (const int error = errno; error != EEXIST)
        throw PersistenceError(PersistenceError::Kind::cannotOpenStore, systemError(path, error));
}

// The store and the files SQLite keeps beside it must be regular files: SQLite would wait for good on
// a named pipe, and a symbolic link would move the store elsewhere. Checked without blocking, before
// SQLite opens anything.
void requireRegularStoreFiles(const fs::path& path) {
    for (const std::string_view suffix : {"", "-wal", "-shm"}) {
        try {
            platform::openRegularFile(path.string() + std::string(suffix), O_RDONLY, platform::SymbolicLinks::refuse);
        } catch (const platform::NotARegularFileError& error) {
            throw PersistenceError(PersistenceError::Kind::cannotOpenStore, error.what());
        } catch (const std::system_error&) {
            // Anything else (a file that cannot be read) SQLite reports in its own words.
        }
    }
}

} // namespace

ModelContainer::ModelContainer(ModelConfiguration configuration, const Schema& schema)
    : configuration_(std::move(configuration)), schema_(schema) {
    std::string filename = ":memory:";
    if (configuration_.url) {
        const fs::path path = fs::absolute(*configuration_.url);
        if (path.has_parent_path()) createFolders(path.parent_path());
        createStoreFile(path);
        requireRegularStoreFiles(path);
        filename = path.string();
    }
    try {
        db_ = platform::SqliteDatabase::open(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db_.setBusyTimeout(configuration_.busyTimeout);
        db_.execute("PRAGMA foreign_keys = ON");
        // Freed space in the main file is zeroed, not merely marked free: a deleted or overwritten
        // value leaves no copy there (the write-ahead log is wiped after such saves, see ModelContext).
        db_.execute("PRAGMA secure_delete = ON");
        // Readers never block the writer and the other program keeps reading while one saves.
        if (configuration_.url) db_.queryText("PRAGMA journal_mode = WAL");
        tables_ = std::make_unique<detail::StoreTables>(db_, schema_);
        tables_->prepareSchema();
    } catch (const platform::SqliteError& error) {
        throw PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::cannotOpenStore,
                               error.what());
    }
    context_.reset(new ModelContext(*this, *tables_, schema_, configuration_.loadListsOnDemand));
}

ModelContainer::~ModelContainer() {
    context_.reset();
    tables_.reset();
}

} // namespace tolvo
