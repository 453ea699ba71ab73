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
// umask. An existing file is left as it is. True when the file was made here.
bool createStoreFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kStoreFileMode);
    if (fd >= 0) {
        ::fchmod(fd, kStoreFileMode);
        ::close(fd);
        return true;
    }
    if (const int error = errno; error != EEXIST)
        throw PersistenceError(PersistenceError::Kind::cannotOpenStore, systemError(path, error));
    return false;
}

bool deniesWriting(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An existing store must be writable by this program, and so must its folder, where SQLite makes and
// removes the -wal and -shm files it keeps beside the store (and those files too, when present).
// SQLite would open a read-only store without a word and fail at the first save, or not open it at
// all; the programs must instead say so rather than use another, empty store.
void requireWritableStore(const fs::path& path) {
    const auto writable = [](const fs::path& file, int mode) {
        if (::faccessat(AT_FDCWD, file.c_str(), mode, AT_EACCESS) == 0) return 0;
        return errno;
    };
    if (const int error = writable(path, W_OK); deniesWriting(error))
        throw PersistenceError(PersistenceError::Kind::storeNotWritable, systemError(path, error));
    const fs::path folder = path.parent_path();
    if (const int error = writable(folder, W_OK | X_OK); deniesWriting(error))
        throw PersistenceError(PersistenceError::Kind::storeNotWritable,
                               path.string() + ": its folder " + systemError(folder, error));
    for (const std::string_view suffix : {"-wal", "-shm"}) {
        const fs::path companion = path.string() + std::string(suffix);
        if (const int error = writable(companion, W_OK); deniesWriting(error))
            throw PersistenceError(PersistenceError::Kind::storeNotWritable, systemError(companion, error));
    }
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
    bool existed = false;
    if (configuration_.url) {
        const fs::path path = fs::absolute(*configuration_.url);
        if (path.has_parent_path()) createFolders(path.parent_path());
        existed = !createStoreFile(path);
        requireRegularStoreFiles(path);
        if (existed) requireWritableStore(path);
        filename = path.string();
    }
    try {
        db_ = platform::SqliteDatabase::open(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db_.setBusyTimeout(configuration_.openingBusyTimeout.value_or(configuration_.busyTimeout));
        db_.execute("PRAGMA foreign_keys = ON");
        // Freed space in the main file is zeroed, not merely marked free: a deleted or overwritten
        // value leaves no copy there (the write-ahead log is wiped after such saves, see ModelContext).
        db_.execute("PRAGMA secure_delete = ON");
        // Readers never block the writer and the other program keeps reading while one saves.
        if (configuration_.url) db_.queryText("PRAGMA journal_mode = WAL");
        tables_ = std::make_unique<detail::StoreTables>(db_, schema_);
        tables_->prepareSchema();
    } catch (const platform::SqliteError& error) {
        // A store SQLite could open for reading only (a read-only file system the checks above did
        // not catch) is unwritable, not missing.
        const bool readOnly = existed && error.code() == SQLITE_READONLY;
        throw PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy
                               : readOnly     ? PersistenceError::Kind::storeNotWritable
                                              : PersistenceError::Kind::cannotOpenStore,
                               readOnly ? filename + ": " + error.what() : std::string(error.what()));
    }
    context_.reset(new ModelContext(*this, *tables_, schema_, configuration_.loadListsOnDemand));
    if (configuration_.openingBusyTimeout) db_.setBusyTimeout(configuration_.busyTimeout);
}

namespace {

// Waits on a connection of its own (never creating the file: a store that is not there yet has
// nobody to wait for) until another program's write lock is free, at most `limit`. False only when
// the lock is still held: anything else is for the caller's own attempt to report.
bool waitForLockOnOwnConnection(const ModelConfiguration& configuration, std::chrono::milliseconds limit,
                                bool switchToWriteAheadLog) {
    if (!configuration.url) return true;
    try {
        auto waiter = platform::SqliteDatabase::open(fs::absolute(*configuration.url).string(), SQLITE_OPEN_READWRITE);
        waiter.setBusyTimeout(limit);
        if (switchToWriteAheadLog) waiter.queryText("PRAGMA journal_mode = WAL");
        waiter.execute("BEGIN IMMEDIATE");
        waiter.execute("ROLLBACK");
        return true;
    } catch (const platform::SqliteError& error) {
        return !error.isBusy();
    }
}

} // namespace

bool ModelContainer::waitForWriteLock(std::chrono::milliseconds limit) const {
    return waitForLockOnOwnConnection(configuration_, limit, false);
}

bool ModelContainer::waitUntilOpenable(const ModelConfiguration& configuration, std::chrono::milliseconds limit) {
    // The switch needs every other connection gone from a store not yet in write-ahead logging; a
    // waiter that skipped it would come back at once while the opening still could not proceed.
    return waitForLockOnOwnConnection(configuration, limit, true);
}

ModelContainer::~ModelContainer() {
    context_.reset();
    tables_.reset();
}

} // namespace tolvo
