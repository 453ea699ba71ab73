// The store and the secrets file at scale, in process and over stdio, each figure also as a ratio to
// the physical limit it is bound by, measured on the same machine in the same run:
//  - commit limit: one SQLite UPDATE + COMMIT on a table of the same size, with the store's settings
//    (write-ahead log, foreign keys, default synchronous);
//  - secrets limit: AES-256-GCM seal + atomic write (temporary file, fsync, rename, folder fsync) of a
//    buffer the size of the secrets file.
//
// Cases (counters: `ms` per operation, `xCommit` / `xSecrets` = ms / limit):
//  - Store/<N>: a store of N variables in one project ("development"); get, plain set, the next get
//    after another connection (another program) set one variable, and two writers taking turns
//    (each set follows the other's commit).
//  - Secrets/<n>: a secret set with n secrets stored, alone and with two writers taking turns.
//  - DeleteProject/<n>: delete a project holding n secret variables (the secrets removed too).
//  - FailedImportRollback/<n>/<m>: an import of n new secret entries (setVariables) into a project of m
//    variables whose save fails (the tests' failNextSave), to the store's next answer: the secrets
//    written, the failed save, the values removed again, a get in that project. `xImport` against the
//    same import when its save succeeds (its next answer included); `xSecrets` against one
//    seal-and-write of a file holding the values, for the secrets file's share (two such writes).
//  - Stdio/<N>: the built tolvo-mcp (TOLVO_MCP_BINARY, else tolvo-mcp beside this program) over a store
//    of N variables in projects of 500: start to the first tools/call answer reading one variable, the
//    peak resident size of that process, and the next get_variable after this process wrote one
//    variable to the store.
//  - Stdio/listVariables, Stdio/exportEnv: list_variables and export_env of one environment of N
//    variables over stdio: `firstMs` for the first call (the store opened, the project read), `ms` the
//    median of the later calls, `answerMB` the answer's size.
//  - Stdio/getVariable/<N>: get_variable in one environment of N over stdio, first call and later ones.
//  - Stdio/deleteEnvironmentFirstCall/<N>: delete_environment of a 500-variable project's environment as
//    the first call of a server over a store of N variables in projects of 500, with its peak resident size.
//  - AppStoreWatcher/<N>: the application's store watcher (StoreWatcher::poll over a context that read
//    every row at opening, as the application's) after another program set one variable of a project
//    of N, and a tick when nothing changed.
//  - Store/firstGet/<N>: the first get in a project of N by a store that has read nothing of it,
//    through the (project, key) store index, with only the project link's index, and by reading the
//    project into the key index kept per project.
//  - Store/setPlain/<N>: a plain set against the same UPDATE + COMMIT on a copy of the store, wall and
//    CPU, with and without the write-ahead-log wipe after it.
//  - DeleteProject/againstLimit/<n>: delete_project of n secrets against deleting its rows on a copy of
//    the store plus one seal-and-write of the secrets file.
//  - ImportEnv/newLines/<N>, ExportEnv/env/<N>: the import_env and export_env tools in process against
//    the same INSERTs on a copy of the store, and a scan, sort and format of the rows.
//  - ListVariables/env/<N>: list_variables against the same scan. It and ExportEnv/env time a new
//    program's first call (`firstMs`) and the call after it (`ms`); `firstXColdScan` sets the first
//    call against the scan on a connection opened for it.
// Targets (from the design): next call after another writer at 100k < 3 ms; secret set at 50k within
// 2x the secrets limit; cold start on a 100k store < 20 ms and < 25 MB; delete_project with 6,000
// secrets < 100 ms; get < 0.3 ms and plain set within 2x the commit limit in a 100k project.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "Tolvo/Shell/StoreWatcher.hpp"

#include "Platform/AesGcm.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "Platform/Sqlite.hpp"
#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"
#include "LineReading.hpp"
#include "TemporaryFolder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using tolvo::testing::TemporaryFolder;

// One UPDATE + COMMIT on a table of `rows` rows, as the store writes: WAL, foreign keys, bound values.
double commitLimitMs(int rows) {
    static std::map<int, double> measured;
    if (const auto found = measured.find(rows); found != measured.end()) return found->second;
    TemporaryFolder folder;
    auto db =
        platform::SqliteDatabase::open((folder.path() / "limit.store").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.execute("PRAGMA foreign_keys = ON");
    db.queryText("PRAGMA journal_mode = WAL");
    db.execute("CREATE TABLE t (rowid INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL)");
    db.execute("BEGIN");
    {
        auto insert = db.prepare("INSERT INTO t (key, value) VALUES (?, ?)");
        for (int i = 0; i < rows; ++i) {
            insert.bindText(1, "KEY_" + std::to_string(i));
            insert.bindText(2, "value-" + std::to_string(i));
            insert.step();
            insert.reset();
        }
    }
    db.execute("COMMIT");
    auto begin = db.prepare("BEGIN IMMEDIATE");
    auto update = db.prepare("UPDATE t SET value = ? WHERE rowid = ?");
    auto commit = db.prepare("COMMIT");
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto start = Clock::now();
        begin.step();
        begin.reset();
        update.bindText(1, "changed-" + std::to_string(i));
        update.bindInt64(2, 1 + (i * 7919) % rows);
        update.step();
        update.reset();
        commit.step();
        commit.reset();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return measured[rows] = times[times.size() / 2];
}

// Seal + atomic write + fsync of a buffer of `bytes` bytes.
double secretsLimitMs(std::size_t bytes) {
    TemporaryFolder folder;
    const auto key = platform::SymmetricKey::random();
    const std::string plaintext(bytes, 'x');
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        const auto sealed = platform::sealAesGcm(key, plaintext);
        platform::writeFileAtomically(folder.path() / "limit.encrypted", *sealed, 0600);
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double processCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A copy of a store file (its tables, indexes and change-log triggers, taken by VACUUM INTO) opened
// with the store's settings: the limits below are what SQLite itself needs for the same statements
// on the same data.
platform::SqliteDatabase storeCopy(const fs::path& store, const fs::path& copy) {
    fs::remove(copy);
    {
        auto source = platform::SqliteDatabase::open(store.string(), SQLITE_OPEN_READONLY);
        auto vacuum = source.prepare("VACUUM INTO ?");
        vacuum.bindText(1, copy.string());
        vacuum.step();
    }
    auto db = platform::SqliteDatabase::open(copy.string(), SQLITE_OPEN_READWRITE);
    db.execute("PRAGMA foreign_keys = ON");
    db.execute("PRAGMA secure_delete = ON");
    db.queryText("PRAGMA journal_mode = WAL");
    return db;
}

struct Program {
    explicit Program(const fs::path& folder)
        : storage(folder), keychain(keyring, storage), store(ModelConfiguration::file(folder / "default.store"), keychain) {}
    platform::MemoryKeyring keyring;
    SecureStorage storage;
    KeychainService keychain;
    DataStore store;
};

// `variables` variables of one project in "development", plus `secrets` secret ones.
void fill(DataStore& store, const std::string& projectName, int variables, int secrets) {
    auto project =
        store.createProject(projectName, "folder.fill", {{"development", "hammer.fill"}, {"production", "shippingbox.fill"}});
    auto environment = store.getEnvironment("development", *project);
    auto& context = store.context();
    for (int v = 0; v < variables; ++v) {
        auto variable = Variable::create("KEY_" + std::to_string(v), "value-" + std::to_string(v) + "-0123456789abcdef", false,
                                         std::nullopt, v, {environment->id()}, project->id());
        variable->setProject(project);
    }
    context.save();
    if (secrets > 0) {
        std::vector<DataStore::VariableValue> entries;
        for (int s = 0; s < secrets; ++s)
            entries.push_back(
                {"SECRET_" + std::to_string(s), "secret-value-" + std::to_string(s) + "-0123456789abcdef0123", true, {}});
        store.setVariables(entries, {environment}, *project);
    }
}

std::size_t secretsFileSize(const fs::path& folder) {
    std::error_code error;
    const auto size = fs::file_size(folder / SecureStorage::secretsFileName, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

void report(benchmark::State& state, const std::vector<double>& times, double limit, const char* ratioName) {
    auto sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["ms"] = median;
    if (limit > 0) {
        state.counters[ratioName] = median / limit;
        state.counters["limitMs"] = limit;
    }
}

template <typename Operation>
std::vector<double> timeEach(benchmark::State& state, Operation&& operation) {
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        operation(times.size());
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    return times;
}

void storeCase(benchmark::State& state, const std::string& what) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Big", variables, 0);
    Program b(folder.path()); // another program on the same files
    auto project = a.store.getProject("Big");
    auto environment = a.store.getEnvironment("development", *project);
    auto projectB = b.store.getProject("Big");
    auto environmentB = b.store.getEnvironment("development", *projectB);
    const auto key = [&](std::size_t i) { return "KEY_" + std::to_string((i * 7919) % static_cast<std::size_t>(variables)); };

    std::vector<double> times;
    if (what == "get") {
        times = timeEach(state,
                         [&](std::size_t i) { benchmark::DoNotOptimize(a.store.getVariable(key(i), *environment, *project)); });
        report(state, times, 0, "");
    } else if (what == "set") {
        times = timeEach(state, [&](std::size_t i) {
            a.store.setVariable(key(i), "set-" + std::to_string(i), false, std::nullopt, {environment}, *project);
        });
        report(state, times, commitLimitMs(variables), "xCommit");
    } else if (what == "getAfterOtherProject") {
        // An assistant going back and forth: every timed get in Big follows a get in another project.
        fill(a.store, "Other", 500, 0);
        auto other = a.store.getProject("Other");
        auto otherEnvironment = a.store.getEnvironment("development", *other);
        std::vector<double> steady;
        for (std::size_t i = 0; i < 40; ++i) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(a.store.getVariable(key(i), *environment, *project));
            steady.push_back(millisecondsSince(start));
        }
        std::sort(steady.begin(), steady.end());
        for (auto _ : state) {
            const std::size_t i = times.size();
            benchmark::DoNotOptimize(a.store.getVariable("KEY_" + std::to_string(i % 500), *otherEnvironment, *other));
            const auto start = Clock::now();
            benchmark::DoNotOptimize(a.store.getVariable(key(i), *environment, *project));
            const double ms = millisecondsSince(start);
            state.SetIterationTime(ms / 1000);
            times.push_back(ms);
        }
        // The limit is the steady get of the same run.
        report(state, times, steady[steady.size() / 2], "xSteadyGet");
    } else if (what == "nextGetAfterOtherWrote") {
        for (auto _ : state) {
            const std::size_t i = times.size();
            b.store.setVariable(key(i), "other-" + std::to_string(i), false, std::nullopt, {environmentB}, *projectB);
            const auto start = Clock::now();
            auto got = a.store.getVariable(key(i + 1), *environment, *project);
            const double ms = millisecondsSince(start);
            benchmark::DoNotOptimize(got);
            state.SetIterationTime(ms / 1000);
            times.push_back(ms);
        }
        report(state, times, 0, "");
    } else if (what == "twoWritersTakingTurns") {
        times = timeEach(state, [&](std::size_t i) {
            if (i % 2 == 0)
                a.store.setVariable(key(i), "a-" + std::to_string(i), false, std::nullopt, {environment}, *project);
            else
                b.store.setVariable(key(i), "b-" + std::to_string(i), false, std::nullopt, {environmentB}, *projectB);
        });
        report(state, times, commitLimitMs(variables), "xCommit");
        auto db = platform::SqliteDatabase::open((folder.path() / "default.store").string(), SQLITE_OPEN_READWRITE);
        state.counters["writtenA"] = static_cast<double>(db.queryInt64("SELECT count(*) FROM Variable WHERE value LIKE 'a-%'"));
        state.counters["writtenB"] = static_cast<double>(db.queryInt64("SELECT count(*) FROM Variable WHERE value LIKE 'b-%'"));
    }
}

void secretsCase(benchmark::State& state, bool twoWriters) {
    const int secrets = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Secrets", 0, secrets);
    const double limit = secretsLimitMs(secretsFileSize(folder.path()));
    SecureStorage other(folder.path());
    const auto ids = a.storage.allSecretIds();
    const auto times = timeEach(state, [&](std::size_t i) {
        auto& storage = twoWriters && i % 2 == 1 ? other : a.storage;
        storage.save("new-value-" + std::to_string(i) + "-0123456789abcdef0123", ids[(i * 7919) % ids.size()]);
    });
    report(state, times, limit, "xSecrets");
}

void deleteProjectCase(benchmark::State& state) {
    const int secrets = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Other", 100, 100);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        fill(a.store, "Doomed", 0, secrets);
        auto project = a.store.getProject("Doomed");
        state.ResumeTiming();
        const auto start = Clock::now();
        a.store.deleteProject(*project);
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, 0, "");
}

// How long the store takes to answer again after an import of `secrets` new secret entries whose save
// fails: the values are written, the save fails, the values are removed again (the rollback), then a
// get answers.
void failedImportRollbackCase(benchmark::State& state) {
    const int secrets = static_cast<int>(state.range(0));
    const int alreadyThere = static_cast<int>(state.range(1));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Other", 100, 100);
    fill(a.store, "Import", alreadyThere, 0);
    auto project = a.store.getProject("Import");
    auto environment = a.store.getEnvironment("development", *project);
    double limit = 0;
    {
        // The file as the import leaves it before its rollback: the values already there and the new ones.
        TemporaryFolder scratch;
        SecureStorage storage(scratch.path());
        std::vector<std::pair<Uuid, std::string>> entries;
        for (const Uuid& id : a.storage.allSecretIds()) entries.emplace_back(id, a.storage.retrieve(id));
        for (int s = 0; s < secrets; ++s)
            entries.emplace_back(Uuid::random(), "imported-secret-" + std::to_string(s) + "-0123456789abcdef");
        storage.saveMany(entries);
        limit = secretsLimitMs(secretsFileSize(scratch.path()));
    }
    const std::size_t secretsBefore = a.storage.allSecretIds().size();
    std::vector<DataStore::VariableValue> entries;
    for (int s = 0; s < secrets; ++s)
        entries.push_back(
            {"IMPORTED_" + std::to_string(s), "imported-secret-" + std::to_string(s) + "-0123456789abcdef", true, {}});
    bool failed = true;
    const auto times = timeEach(state, [&](std::size_t) {
        a.store.context().failNextSave();
        try {
            a.store.setVariables(entries, {environment}, *project);
            failed = false;
        } catch (const std::exception&) {}
        benchmark::DoNotOptimize(a.store.getVariable("KEY_7", *environment, *project));
    });
    report(state, times, limit, "xSecrets");
    state.counters["rolledBack"] = failed && a.storage.allSecretIds().size() == secretsBefore &&
                                   project->variableCount() == static_cast<std::size_t>(alreadyThere);
    // The same import when its save succeeds (other keys each time), and its next answer: what the
    // failed one costs beside it.
    std::vector<double> imports;
    for (int run = 0; run < 3; ++run) {
        std::vector<DataStore::VariableValue> fresh = entries;
        for (auto& entry : fresh) entry.key += "_" + std::to_string(run);
        const auto start = Clock::now();
        a.store.setVariables(fresh, {environment}, *project);
        benchmark::DoNotOptimize(a.store.getVariable("KEY_7", *environment, *project));
        imports.push_back(millisecondsSince(start));
    }
    std::sort(imports.begin(), imports.end());
    state.counters["importMs"] = imports[imports.size() / 2];
    state.counters["xImport"] = state.counters["ms"] / imports[imports.size() / 2];
}

fs::path serverBinary() {
    if (const char* configured = std::getenv("TOLVO_MCP_BINARY")) return configured;
    return fs::read_symlink("/proc/self/exe").parent_path() / "tolvo-mcp";
}

class Server {
public:
    explicit Server(const fs::path& home) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) std::abort();
        // posix_spawn, not fork: copying this large process's page tables would be timed as the server's start.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string homeVariable = "HOME=" + home.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + (home / "runtime").string();
        const std::string binary = serverBinary().string();
        char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        char* const envp[] = {const_cast<char*>(homeVariable.c_str()), const_cast<char*>(runtime.c_str()), nullptr};
        if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    ~Server() {
        ::close(in_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
    }

    void send(const std::string& lines) {
        std::string_view rest = lines;
        while (!rest.empty()) {
            const ssize_t n = ::write(in_, rest.data(), rest.size());
            if (n <= 0) std::abort();
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    std::string readLine() { return tolvo::testing::readLineFrom(out_, pending_); }
    // Peak resident size so far, in MB.
    double peakResidentMB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string pending_;
};

std::string toolCall(int id, const std::string& name, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
           R"(","arguments":)" + arguments + "}}\n";
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// The store of a server's private HOME, written in process before the server starts.
struct ServerHome {
    ServerHome()
        : container(home.path() / ".local" / "share" / "group.com.mossgatelabs.tolvo"),
          storage((prepare(home.path(), container), container)), keychain(keyring, storage),
          writer(ModelConfiguration::file(container / "Library" / "Application Support" / "default.store"), keychain) {}
    static void prepare(const fs::path& home, const fs::path& container) {
        fs::create_directories(container / "Library" / "Application Support");
        fs::create_directories(home / "runtime");
        fs::permissions(container, fs::perms::owner_all);
    }
    TemporaryFolder home;
    fs::path container;
    platform::MemoryKeyring keyring;
    SecureStorage storage;
    KeychainService keychain;
    DataStore writer;
};

// The layout the figures assume: projects of 500 variables ("Project 0", ...), `variables` in all.
void fillProjectsOf500(DataStore& writer, int variables) {
    for (int p = 0; p < std::max(1, variables / 500); ++p)
        fill(writer, "Project " + std::to_string(p), std::min(500, variables), 0);
}

void stdioCase(benchmark::State& state, bool coldStart) {
    const int variables = static_cast<int>(state.range(0));
    ServerHome serverHome;
    const TemporaryFolder& home = serverHome.home;
    DataStore& writer = serverHome.writer;
    fillProjectsOf500(writer, variables);
    const std::string get = R"({"project":"Project 0","environment":"development","key":"KEY_7"})";

    std::vector<double> times;
    double peak = 0;
    if (coldStart) {
        for (auto _ : state) {
            const auto start = Clock::now();
            Server server(home.path());
            server.send(initialize + toolCall(1, "get_variable", get));
            server.readLine(); // initialize
            server.readLine(); // the tool's answer
            const double ms = millisecondsSince(start);
            peak = std::max(peak, server.peakResidentMB());
            state.SetIterationTime(ms / 1000);
            times.push_back(ms);
        }
        report(state, times, 0, "");
        state.counters["peakMB"] = peak;
        return;
    }
    Server server(home.path());
    server.send(initialize + toolCall(1, "get_variable", get));
    server.readLine();
    server.readLine();
    auto project = writer.getProject("Project 0");
    auto environment = writer.getEnvironment("development", *project);
    int id = 2;
    for (auto _ : state) {
        writer.setVariable("KEY_" + std::to_string(id % 500), "written-" + std::to_string(id), false, std::nullopt, {environment},
                           *project);
        const auto start = Clock::now();
        server.send(toolCall(id++, "get_variable", get));
        server.readLine();
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, 0, "");
}

// One tool call on one environment of `variables` variables (one project), over stdio: the first call
// of the server, then the later ones.
void stdioEnvironmentCase(benchmark::State& state, const std::string& tool, const std::string& arguments) {
    const int variables = static_cast<int>(state.range(0));
    ServerHome home;
    fill(home.writer, "Big", variables, 0);
    Server server(home.home.path());
    server.send(initialize);
    server.readLine();
    std::vector<double> later;
    double first = 0;
    std::size_t answerBytes = 0;
    int id = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        server.send(toolCall(id, tool, arguments));
        const std::string answer = server.readLine();
        const double ms = millisecondsSince(start);
        answerBytes = answer.size();
        if (id++ == 1)
            first = ms;
        else
            later.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    report(state, later, 0, "");
    state.counters["firstMs"] = first;
    state.counters["answerMB"] = static_cast<double>(answerBytes) / (1024.0 * 1024.0);
    state.counters["peakMB"] = server.peakResidentMB();
}

// delete_environment as a server's first call, in a store of `variables` variables in projects of 500:
// the time to its answer and the server's peak resident size. Each iteration deletes another
// environment of "Project 0", added (with 100 variables of its own) before the server starts.
void stdioDeleteEnvironmentCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    ServerHome home;
    fillProjectsOf500(home.writer, variables);
    auto project = home.writer.getProject("Project 0");
    std::vector<double> times;
    double peak = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "doomed-" + std::to_string(round++);
        auto environment = home.writer.createEnvironment(name, "trash", *project);
        std::vector<DataStore::VariableValue> entries;
        for (int v = 0; v < 100; ++v) entries.push_back({"DOOMED_" + std::to_string(v), "v", false, {}});
        home.writer.setVariables(entries, {environment}, *project);
        state.ResumeTiming();
        const auto start = Clock::now();
        Server server(home.home.path());
        server.send(initialize + toolCall(1, "delete_environment", R"({"project":"Project 0","name":")" + name + R"("})"));
        server.readLine();
        server.readLine();
        const double ms = millisecondsSince(start);
        peak = std::max(peak, server.peakResidentMB());
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, 0, "");
    state.counters["peakMB"] = peak;
    state.counters["environmentsLeft"] = static_cast<double>(home.writer.listEnvironments(*project).size());
}

// The application's store watcher over a context that read every row at opening (as the application
// opens the store), after another program set one variable of the project of `variables`, and on a
// tick when nothing changed.
void appStoreWatcherCase(benchmark::State& state, bool afterOtherWrote) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program other(folder.path());
    fill(other.store, "Big", variables, 0);
    ModelContainer appStore(ModelConfiguration::file(folder.path() / "default.store"));
    std::size_t heard = 0;
    appStore.mainContext().addChangeObserver([&heard](ModelContextChange) { ++heard; });
    QTimer timer;
    app::StoreWatcher watcher(appStore.mainContext(), &timer);
    timer.stop(); // ticked by hand below
    auto project = other.store.getProject("Big");
    auto environment = other.store.getEnvironment("development", *project);
    std::vector<double> times;
    std::size_t changed = 0;
    for (auto _ : state) {
        const std::size_t i = times.size();
        if (afterOtherWrote)
            other.store.setVariable("KEY_" + std::to_string((i * 7919) % static_cast<std::size_t>(variables)),
                                    "other-" + std::to_string(i), false, std::nullopt, {environment}, *project);
        const auto start = Clock::now();
        if (watcher.poll()) ++changed;
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, 0, "");
    state.counters["merged"] = static_cast<double>(changed);
    state.counters["observersTold"] = static_cast<double>(heard);
}

// The saves that drop a stored text, each of which wipes the write-ahead log after its commit
// (checkpoint and truncate), in a project of N: a variable deleted, a plain variable made secret. The
// plain value changed is Store/set. `wipe`: the wipe alone, as the store runs it, after one
// UPDATE + COMMIT on a table of N rows with the store's settings (`commitMs` beside it).
void logWipeCase(benchmark::State& state, const std::string& what) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    if (what == "wipe") {
        commitLimitMs(variables); // the table below is made the same way
        auto db =
            platform::SqliteDatabase::open((folder.path() / "wipe.store").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.execute("PRAGMA foreign_keys = ON");
        db.execute("PRAGMA secure_delete = ON");
        db.queryText("PRAGMA journal_mode = WAL");
        db.execute("CREATE TABLE t (rowid INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL)");
        db.execute("BEGIN");
        {
            auto insert = db.prepare("INSERT INTO t (key, value) VALUES (?, ?)");
            for (int i = 0; i < variables; ++i) {
                insert.bindText(1, "KEY_" + std::to_string(i));
                insert.bindText(2, "value-" + std::to_string(i));
                insert.step();
                insert.reset();
            }
        }
        db.execute("COMMIT");
        db.checkpointAndTruncateLog(std::chrono::milliseconds{0});
        auto update = db.prepare("UPDATE t SET value = ? WHERE rowid = ?");
        std::vector<double> commits, times;
        for (auto _ : state) {
            const std::size_t i = times.size();
            auto start = Clock::now();
            db.execute("BEGIN IMMEDIATE");
            update.bindText(1, "changed-" + std::to_string(i));
            update.bindInt64(2, 1 + static_cast<std::int64_t>((i * 7919) % static_cast<std::size_t>(variables)));
            update.step();
            update.reset();
            db.execute("COMMIT");
            commits.push_back(millisecondsSince(start));
            start = Clock::now();
            if (!db.checkpointAndTruncateLog(logWipeWaitLimit)) state.SkipWithError("the wipe was held up");
            const double ms = millisecondsSince(start);
            state.SetIterationTime(ms / 1000);
            times.push_back(ms);
        }
        report(state, times, 0, "");
        std::sort(commits.begin(), commits.end());
        state.counters["commitMs"] = commits[commits.size() / 2];
        return;
    }
    Program a(folder.path());
    fill(a.store, "Big", variables, 0);
    auto project = a.store.getProject("Big");
    auto environment = a.store.getEnvironment("development", *project);
    const auto key = [&](std::size_t i) { return "KEY_" + std::to_string((i * 7919) % static_cast<std::size_t>(variables)); };
    const auto times = timeEach(state, [&](std::size_t i) {
        if (what == "deleteVariable")
            a.store.deleteVariable(*a.store.getVariable(key(i), *environment, *project));
        else
            a.store.setVariable(key(i), "secret-" + std::to_string(i), true, std::nullopt, {environment}, *project);
    });
    report(state, times, commitLimitMs(variables), "xCommit");
    state.counters["wipeOwed"] = a.store.context().logWipeOwed();
    std::error_code error;
    state.counters["walBytes"] = static_cast<double>(fs::file_size(folder.path() / "default.store-wal", error));
}

// The first get in a project of N in a store that has read nothing of it (a server's first call on
// it): `ms` through the (project, key) store index; `linkIndexOnlyMs` the same query with only the
// index on the project link (the store index dropped); `wholeProjectMs` a get that reads the project
// and builds its key index (a key with letters beyond ASCII, whose equal spellings no query names:
// how every first get went before). `rowsRead`: variables the get brought into memory.
void firstGetCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    {
        Program writer(folder.path());
        fill(writer.store, "Big", variables, 0);
    }
    const fs::path storePath = folder.path() / "default.store";
    std::vector<double> indexed, linkOnly, whole;
    double rowsRead = 0;
    const auto timeFirstGet = [&](const std::string& key, std::vector<double>& times, bool dropStoreIndex) {
        Program program(folder.path());
        auto project = program.store.getProject("Big");
        auto environment = program.store.getEnvironment("development", *project);
        if (dropStoreIndex)
            platform::SqliteDatabase::open(storePath.string(), SQLITE_OPEN_READWRITE)
                .execute("DROP INDEX IF EXISTS \"Variable_project_key\"");
        const auto before = program.store.context().changeCount();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(program.store.getVariable(key, *environment, *project));
        const double ms = millisecondsSince(start);
        times.push_back(ms);
        std::size_t read = 0;
        program.store.context().touchedSince(before, [&](PersistentModel&) { ++read; });
        if (&times == &indexed) rowsRead = static_cast<double>(read);
        return ms;
    };
    for (auto _ : state) {
        const std::size_t i = indexed.size();
        const std::string key = "KEY_" + std::to_string((i * 7919) % static_cast<std::size_t>(variables));
        state.SetIterationTime(timeFirstGet(key, indexed, false) / 1000);
        if (i < 5) {
            timeFirstGet(key, linkOnly, true); // the next opening makes the index again
            timeFirstGet("KEY_\xC3\x89", whole, false);
        }
    }
    report(state, indexed, 0, "");
    state.counters["linkIndexOnlyMs"] = median(linkOnly);
    state.counters["wholeProjectMs"] = median(whole);
    state.counters["rowsRead"] = rowsRead;
}

// A plain set in a project of N, against the same UPDATE + COMMIT on a copy of the store (with its
// triggers and indexes): `xStoreCommit` (wall) and `cpuMs` / `xStoreCommitCpu` (process CPU). Every
// timed set overwrites a stored value, so it wipes the write-ahead log after its commit: against the
// copy's commit followed by the same wipe, `xCommitAndWipe` / `xCommitAndWipeCpu`. `noWipe*`: sets
// of variables whose stored value is empty (nothing to wipe) against the commit alone.
void setPlainCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Big", variables, 0);
    auto project = a.store.getProject("Big");
    auto environment = a.store.getEnvironment("development", *project);

    // The limit: the same statements on a copy of the store, with its triggers.
    std::vector<double> commitWall, commitCpu;
    {
        auto db = storeCopy(folder.path() / "default.store", folder.path() / "copy.store");
        auto begin = db.prepare("BEGIN IMMEDIATE");
        auto update = db.prepare("UPDATE \"Variable\" SET \"value\" = ?, \"timestamp\" = ? WHERE rowid = ?");
        auto commit = db.prepare("COMMIT");
        for (int i = 0; i < 60; ++i) {
            const auto start = Clock::now();
            const double cpu = processCpuMs();
            begin.step();
            begin.reset();
            update.bindText(1, "limit-" + std::to_string(i));
            update.bindDouble(2, 1.0e9 + i);
            update.bindInt64(3, 1 + (i * 7919) % variables);
            update.step();
            update.reset();
            commit.step();
            commit.reset();
            commitCpu.push_back(processCpuMs() - cpu);
            commitWall.push_back(millisecondsSince(start));
        }
    }
    // A plain value replaced by another: the old one was in the clear too, so no wipe of the log follows.
    std::vector<double> cpu;
    const auto times = timeEach(state, [&](std::size_t i) {
        const double before = processCpuMs();
        a.store.setVariable("KEY_" + std::to_string((i * 7919) % static_cast<std::size_t>(variables)), "set-" + std::to_string(i),
                            false, std::nullopt, {environment}, *project);
        cpu.push_back(processCpuMs() - before);
    });
    const double limit = median(commitWall), limitCpu = median(commitCpu);
    report(state, times, limit, "xStoreCommit");
    state.counters["cpuMs"] = median(cpu);
    state.counters["limitCpuMs"] = limitCpu;
    state.counters["xStoreCommitCpu"] = median(cpu) / limitCpu;
}

// delete_project of a project of n secret variables against its limit: deleting the project's row
// (its rows go by the foreign keys' cascade) and committing on a copy of the store, plus one
// seal-and-write of the secrets file as it is before the deletion.
void deleteProjectLimitCase(benchmark::State& state) {
    const int secrets = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Other", 100, 100);
    std::vector<double> times, rowLimits, secretLimits, cpu;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Doomed " + std::to_string(round++);
        fill(a.store, name, 0, secrets);
        auto project = a.store.getProject(name);
        {
            auto db = storeCopy(folder.path() / "default.store", folder.path() / "copy.store");
            auto remove = db.prepare("DELETE FROM \"Project\" WHERE rowid = ?");
            const auto start = Clock::now();
            db.execute("BEGIN IMMEDIATE");
            remove.bindInt64(1, project->storeKey());
            remove.step();
            remove.reset();
            db.execute("COMMIT");
            rowLimits.push_back(millisecondsSince(start));
        }
        secretLimits.push_back(secretsLimitMs(secretsFileSize(folder.path())));
        state.ResumeTiming();
        const auto start = Clock::now();
        const double before = processCpuMs();
        a.store.deleteProject(*project);
        cpu.push_back(processCpuMs() - before);
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, median(rowLimits) + median(secretLimits), "xLimit");
    state.counters["rowsLimitMs"] = median(rowLimits);
    state.counters["secretsLimitMs"] = median(secretLimits);
    state.counters["cpuMs"] = median(cpu);
}

// The same N rows as the INSERT limit, a hundred to a statement (the rest one by one): the limit
// without a statement journal per row, which the change log's triggers make every statement keep.
double groupedInsertMs(const fs::path& folder, const Project& project, int lines) {
    auto db = storeCopy(folder / "default.store", folder / "copy.store");
    constexpr int perStatement = 100;
    const std::string row = "(?, ?, ?, 0, NULL, ?, ?, ?, ?, ?)";
    std::string sql = R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "notes", "order", "timestamp",
                         "environmentIDs", "projectID", "project") VALUES )" +
                      row;
    for (int r = 1; r < perStatement; ++r) sql += ", " + row;
    auto many = db.prepare(sql);
    auto one = db.prepare(R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "notes", "order", "timestamp",
                          "environmentIDs", "projectID", "project") VALUES )" +
                          row);
    const std::string projectID = project.id().uuidString();
    const std::string environments = project.groups().front()->id().uuidString();
    const auto start = Clock::now();
    db.execute("BEGIN IMMEDIATE");
    for (int done = 0; done < lines;) {
        const int rows = lines - done >= perStatement ? perStatement : 1;
        auto& statement = rows == 1 ? one : many;
        int parameter = 1;
        for (int i = done; i < done + rows; ++i) {
            statement.bindText(parameter++, Uuid::random().uuidString());
            statement.bindText(parameter++, "SETTING_" + std::to_string(i));
            statement.bindText(parameter++, "value-" + std::to_string(i) + "-0123456789abcdef");
            statement.bindInt64(parameter++, i);
            statement.bindDouble(parameter++, 1.0e9);
            statement.bindText(parameter++, environments);
            statement.bindText(parameter++, projectID);
            statement.bindInt64(parameter++, project.storeKey());
        }
        statement.step();
        statement.reset();
        done += rows;
    }
    db.execute("COMMIT");
    return millisecondsSince(start);
}

// import_env of N new plain lines into an empty environment, in process (the tool's handler: parsing,
// the batch, its save, the reply), against the INSERT limit: the same N rows inserted with bound
// values into a copy of the store (its triggers and indexes) in one transaction, one statement per
// row; `xGroupedInsert` against the same rows a hundred to a statement.
void importEnvCase(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    Program a(folder.path());
    fill(a.store, "Other", 1'000, 0);
    std::string content;
    for (int i = 0; i < lines; ++i)
        content += "SETTING_" + std::to_string(i) + "=value-" + std::to_string(i) + "-0123456789abcdef\n";
    std::vector<double> limits, groupedLimits;
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Import " + std::to_string(round++);
        auto project = a.store.createProject(name, "folder.fill", {{"development", "hammer.fill"}});
        {
            auto db = storeCopy(folder.path() / "default.store", folder.path() / "copy.store");
            const std::string projectID = project->id().uuidString();
            auto insert = db.prepare(R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "notes", "order", "timestamp",
                                     "environmentIDs", "projectID", "project") VALUES (?, ?, ?, 0, NULL, ?, ?, ?, ?, ?))");
            const std::string environments = project->groups().front()->id().uuidString();
            const auto start = Clock::now();
            db.execute("BEGIN IMMEDIATE");
            for (int i = 0; i < lines; ++i) {
                insert.bindText(1, Uuid::random().uuidString());
                insert.bindText(2, "SETTING_" + std::to_string(i));
                insert.bindText(3, "value-" + std::to_string(i) + "-0123456789abcdef");
                insert.bindInt64(4, i);
                insert.bindDouble(5, 1.0e9);
                insert.bindText(6, environments);
                insert.bindText(7, projectID);
                insert.bindInt64(8, project->storeKey());
                insert.step();
                insert.reset();
            }
            db.execute("COMMIT");
            limits.push_back(millisecondsSince(start));
        }
        groupedLimits.push_back(groupedInsertMs(folder.path(), *project, lines));
        const nlohmann::json arguments = {{"project", name}, {"environment", "development"}, {"content", content}};
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto result = server::TolvoMCPServer::handleToolCall("import_env", server::ToolArguments(arguments),
                                                                   [&]() -> DataStore& { return a.store; });
        const double ms = millisecondsSince(start);
        if (result.text.find("Imported: " + std::to_string(lines)) == std::string::npos) state.SkipWithError(result.text.c_str());
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    report(state, times, median(limits), "xInsert");
    state.counters["groupedInsertMs"] = median(groupedLimits);
    state.counters["xGroupedInsert"] = median(times) / median(groupedLimits);
}

// export_env (.env) or list_variables of an environment of N, in process (the tool's handler and its
// text), against a scan, sort and format of the same rows: selected from the store file by project,
// sorted by order, written as KEY=value lines. Each iteration opens the store afresh, as a new program
// does: `firstMs` / `firstXScan` for its first call (nothing of the project read yet), `ms` / `xScan`
// for the call after it; medians over the iterations.
void environmentToolCase(benchmark::State& state, const std::string& tool) {
    const int variables = static_cast<int>(state.range(0));
    TemporaryFolder folder;
    std::int64_t projectKey = 0;
    {
        Program writer(folder.path());
        fill(writer.store, "Big", variables, 0);
        projectKey = writer.store.getProject("Big")->storeKey();
    }
    const std::string scanSql = R"(SELECT "key", "value", "order" FROM "Variable" WHERE "project" = ?)";
    // The rows of the project, sorted by order and written as KEY=value lines.
    const auto scan = [&](platform::SqliteStatement& select) {
        struct Row {
            std::string key, value;
            std::int64_t order;
        };
        std::vector<Row> rows;
        select.bindInt64(1, projectKey);
        while (select.step())
            rows.push_back({std::string(select.columnText(0)), std::string(select.columnText(1)), select.columnInt64(2)});
        select.reset();
        std::stable_sort(rows.begin(), rows.end(), [](const Row& l, const Row& r) { return l.order < r.order; });
        std::string text;
        for (const auto& row : rows) text += row.key + "=" + row.value + "\n";
        benchmark::DoNotOptimize(text.data());
    };
    std::vector<double> limits;
    {
        auto db = platform::SqliteDatabase::open((folder.path() / "default.store").string(), SQLITE_OPEN_READONLY);
        auto select = db.prepare(scanSql);
        for (int i = 0; i < 7; ++i) {
            const auto start = Clock::now();
            scan(select);
            limits.push_back(millisecondsSince(start));
        }
    }
    // The same scan on a connection opened for it, as a new program has: nothing of the file in its
    // page cache, its statement still to prepare.
    std::vector<double> coldLimits;
    for (int i = 0; i < 7; ++i) {
        auto db = platform::SqliteDatabase::open((folder.path() / "default.store").string(), SQLITE_OPEN_READONLY);
        const auto start = Clock::now();
        auto select = db.prepare(scanSql);
        scan(select);
        coldLimits.push_back(millisecondsSince(start));
    }
    const nlohmann::json arguments = {{"project", "Big"}, {"environment", "development"}};
    const std::string expected = tool == "export_env" ? "KEY_0=value-0-0123456789abcdef" : "  KEY_0=value-0-0123456789abcdef";
    std::vector<double> first, later;
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>(folder.path());
        const auto call = [&] {
            const auto start = Clock::now();
            const auto result = server::TolvoMCPServer::handleToolCall(tool, server::ToolArguments(arguments),
                                                                       [&]() -> DataStore& { return program->store; });
            const double ms = millisecondsSince(start);
            if (result.isError || result.text.find(expected) == std::string::npos) state.SkipWithError(result.text.c_str());
            return ms;
        };
        state.ResumeTiming();
        const double ms = call();
        first.push_back(ms);
        later.push_back(call());
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
    report(state, later, median(limits), "xScan");
    state.counters["firstMs"] = median(first);
    state.counters["firstXScan"] = median(first) / median(limits);
    state.counters["firstXColdScan"] = median(first) / median(coldLimits);
}

void registerAll() {
    benchmark::RegisterBenchmark("Store/firstGet", firstGetCase)
        ->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Store/setPlain", setPlainCase)
        ->Arg(1'000)
        ->Arg(100'000)
        ->Iterations(60)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DeleteProject/againstLimit", deleteProjectLimitCase)
        ->Arg(6'000)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImportEnv/newLines", importEnvCase)
        ->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const auto& [name, tool] :
         {std::pair{"ExportEnv/env", "export_env"}, std::pair{"ListVariables/env", "list_variables"}}) {
        benchmark::RegisterBenchmark(name,
                                     [tool = std::string(tool)](benchmark::State& state) { environmentToolCase(state, tool); })
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(8)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* what : {"deleteVariable", "makeSecret", "wipe"}) {
        benchmark::RegisterBenchmark((std::string("LogWipe/") + what).c_str(),
                                     [what = std::string(what)](benchmark::State& state) { logWipeCase(state, what); })
            ->Arg(100'000)
            ->Iterations(40)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* what : {"get", "set", "getAfterOtherProject", "nextGetAfterOtherWrote", "twoWritersTakingTurns"}) {
        benchmark::RegisterBenchmark((std::string("Store/") + what).c_str(),
                                     [what = std::string(what)](benchmark::State& state) { storeCase(state, what); })
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(40)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const bool twoWriters : {false, true}) {
        benchmark::RegisterBenchmark(twoWriters ? "Secrets/setTwoWritersTakingTurns" : "Secrets/set",
                                     [twoWriters](benchmark::State& state) { secretsCase(state, twoWriters); })
            ->Arg(100)
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(50'000)
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DeleteProject/secrets", deleteProjectCase)
        ->Arg(1'000)
        ->Arg(6'000)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FailedImportRollback", failedImportRollbackCase)
        ->ArgNames({"secrets", "projectHolds"})
        ->Args({1'000, 0})
        ->Args({6'000, 0})
        ->Args({1'000, 100'000})
        ->Args({6'000, 100'000})
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const bool afterOtherWrote : {true, false}) {
        benchmark::RegisterBenchmark(afterOtherWrote ? "AppStoreWatcher/pollAfterOtherWrote"
                                                     : "AppStoreWatcher/pollNothingChanged",
                                     [afterOtherWrote](benchmark::State& state) { appStoreWatcherCase(state, afterOtherWrote); })
            ->Arg(100'000)
            ->Iterations(40)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    if (fs::exists(serverBinary())) {
        benchmark::RegisterBenchmark("Stdio/coldStartFirstAnswer", [](benchmark::State& state) { stdioCase(state, true); })
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Stdio/nextGetAfterOtherWrote", [](benchmark::State& state) { stdioCase(state, false); })
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(40)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        const std::string environment = R"({"project":"Big","environment":"development"})";
        benchmark::RegisterBenchmark(
            "Stdio/listVariables",
            [environment](benchmark::State& state) { stdioEnvironmentCase(state, "list_variables", environment); })
            ->Arg(100'000)
            ->Iterations(6)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            "Stdio/exportEnv", [environment](benchmark::State& state) { stdioEnvironmentCase(state, "export_env", environment); })
            ->Arg(100'000)
            ->Iterations(6)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Stdio/getVariable",
                                     [](benchmark::State& state) {
                                         stdioEnvironmentCase(state, "get_variable",
                                                              R"({"project":"Big","environment":"development","key":"KEY_7"})");
                                     })
            ->Arg(100'000)
            ->Iterations(6)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Stdio/deleteEnvironmentFirstCall", stdioDeleteEnvironmentCase)
            ->Arg(100'000)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // The store watcher's timer wants the application object its program has.
    int appArgc = 1;
    QCoreApplication application(appArgc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
