// The programs as built, ended from outside: both crash without leaving a core file though their
// parent allows one, after they held a secret value in memory; the application ends on SIGTERM, SIGINT
// and SIGHUP as its own Quit ends it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LineReading.hpp"
#include "TemporaryFolder.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tolvo::testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

constexpr std::string_view secretValue = "core-dump-canary-secret-Zq81xLw0";

// A program started with core files allowed (the core size limit raised as far as this process may),
// in its own working folder, where a core file named after the kernel's default pattern would land.
class CrashableProgram {
public:
    CrashableProgram(const std::string& binary, const std::vector<std::string>& arguments, const fs::path& home) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
        const fs::path runtime = home / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        // Everything the child needs is built before fork: after it only async-signal-safe calls.
        std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                                "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                                                // Under AddressSanitizer the signal must end the program
                                                // as it would without it, not become a sanitizer report.
                                                "ASAN_OPTIONS=handle_segv=0:detect_leaks=0"};
        std::vector<std::string> argumentTexts = {binary};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (auto& text : argumentTexts) argv.push_back(text.data());
        argv.push_back(nullptr);
        for (auto& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);
        const std::string folder = workingFolder_.path().string();
        rlimit allowed{};
        ::getrlimit(RLIMIT_CORE, &allowed);
        allowed.rlim_cur = allowed.rlim_max;

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::setrlimit(RLIMIT_CORE, &allowed);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[0]);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::close(fromChild[1]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        // Until the program runs, a signal would hit the copy of this test program instead.
        const fs::path program = fs::canonical(binary);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        std::error_code error;
        while (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) != program && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CrashableProgram() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(in_);
        ::close(out_);
    }
    CrashableProgram(const CrashableProgram&) = delete;
    CrashableProgram& operator=(const CrashableProgram&) = delete;

    pid_t pid() const { return pid_; }

    void send(const json& message) {
        const std::string line = message.dump() + "\n";
        ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // The next line the program writes (empty at its end).
    std::string readLine() { return tolvo::testing::readLineFrom(out_, pending_); }

    // Sends `signal` and waits for the end; the wait status.
    int endWith(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return status;
    }

    struct Crash {
        bool bySignal = false;
        bool coreDumped = false;            // as the kernel reports it to the parent
        std::vector<std::string> coreFiles; // files of the working folder named like core files
    };
    // Sends SIGSEGV (whose default action writes a core file) and waits for the end.
    Crash crash() {
        const int status = endWith(SIGSEGV);
        Crash crash;
        crash.bySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
        crash.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
        for (const auto& entry : fs::directory_iterator(workingFolder_.path()))
            if (entry.path().filename().string().rfind("core", 0) == 0) crash.coreFiles.push_back(entry.path().filename());
        return crash;
    }

private:
    TemporaryFolder workingFolder_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ended_ = false;
    std::string pending_;
};

// Whether this machine writes a core dump for a process that allows one: a plain program killed the
// same way. Without that, the programs' checks below would pass whatever the programs did.
bool machineDumpsCores() {
    TemporaryFolder home;
    CrashableProgram control("/bin/sleep", {"60"}, home.path());
    return control.crash().coreDumped;
}

json toolCall(int id, const std::string& name, const json& arguments) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}};
}

// Starts the handshake and the calls that leave a secret variable "TOKEN" in project "Web", then
// exports it with its secret value; the export's text.
std::string storeAndExportSecret(CrashableProgram& server) {
    server.send({{"jsonrpc", "2.0"},
                 {"id", 0},
                 {"method", "initialize"},
                 {"params",
                  {{"protocolVersion", "2025-06-18"},
                   {"capabilities", json::object()},
                   {"clientInfo", {{"name", "core-dumps"}, {"version", "1"}}}}}});
    server.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    server.send(toolCall(1, "create_project", {{"name", "Web"}}));
    server.send(toolCall(
        2, "set_variable",
        {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}, {"value", secretValue}, {"secret", true}}));
    server.send(toolCall(3, "export_env", {{"project", "Web"}, {"environment", "development"}, {"include_secrets", true}}));
    for (std::string line = server.readLine(); !line.empty(); line = server.readLine()) {
        const json reply = json::parse(line);
        if (reply.value("id", -1) == 3) return reply["result"]["content"][0]["text"].get<std::string>();
    }
    return {};
}

enum class MemorySearch { found, notFound, refused };

// Looks for `text` in the writable memory of process `pid` through /proc/<pid>/mem. Refused when this
// process may not read it, which is what a process that is not dumpable gets from any reader of the
// same user without the privilege to trace.
MemorySearch searchMemory(pid_t pid, std::string_view text) {
    const std::string base = "/proc/" + std::to_string(pid);
    const int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return errno == EACCES || errno == EPERM ? MemorySearch::refused : MemorySearch::notFound;
    std::ifstream maps(base + "/maps");
    std::string line;
    bool found = false;
    std::vector<char> buffer;
    while (!found && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
        const auto dash = range.find('-');
        const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // A sanitizer's shadow memory is a writable mapping of terabytes that holds no data of the
        // program's own; heaps and stacks are far smaller.
        if (end - start > (1ULL << 30)) continue;
        buffer.resize(static_cast<std::size_t>(end - start));
        const ssize_t n = ::pread(mem, buffer.data(), buffer.size(), static_cast<off_t>(start));
        if (n <= 0) continue;
        found = std::search(buffer.begin(), buffer.begin() + n, text.begin(), text.end()) != buffer.begin() + n;
    }
    ::close(mem);
    return found ? MemorySearch::found : MemorySearch::notFound;
}

} // namespace

TEST(CoreDumps, TheServerCrashedAfterExportingASecretLeavesNoCore) {
    if (!machineDumpsCores()) GTEST_SKIP() << "this machine writes no core dump even for a program that allows one";
    TemporaryFolder home;
    CrashableProgram server(TOLVO_MCP_BINARY, {}, home.path());
    // It held the secret: it decrypted it to answer.
    ASSERT_NE(storeAndExportSecret(server).find(secretValue), std::string::npos);

    const auto crash = server.crash();

    EXPECT_TRUE(crash.bySignal);
    EXPECT_FALSE(crash.coreDumped);
    EXPECT_EQ(crash.coreFiles, std::vector<std::string>{});
}

TEST(CoreDumps, TheApplicationCrashedAfterReadingASecretLeavesNoCore) {
    if (!machineDumpsCores()) GTEST_SKIP() << "this machine writes no core dump even for a program that allows one";
    TemporaryFolder home;
    {
        // The store and the secrets file of `home`, written as an assistant would.
        CrashableProgram server(TOLVO_MCP_BINARY, {}, home.path());
        ASSERT_NE(storeAndExportSecret(server).find(secretValue), std::string::npos);
    }
    CrashableProgram app(TOLVO_APP_BINARY, {}, home.path());

    // At start the application reads every secret of the store (it brings the keyring up to date
    // from the file). Where this test may read its memory it waits until the value is there; where
    // it may not, the refusal is the other half of not being dumpable, and the crash follows at once.
    MemorySearch search = MemorySearch::notFound;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((search = searchMemory(app.pid(), secretValue)) == MemorySearch::notFound && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(search, MemorySearch::notFound) << "the application never held the secret";

    const auto crash = app.crash();

    EXPECT_TRUE(crash.bySignal);
    EXPECT_FALSE(crash.coreDumped);
    EXPECT_EQ(crash.coreFiles, std::vector<std::string>{});
}

TEST(QuitSignals, TheApplicationEndsAsItsQuitDoesAndWipesWhatAKilledRunShared) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        TemporaryFolder home;
        // What an earlier run killed within its wipe's delay left: a share folder named for a process
        // that no longer runs (this test's child, ended), holding an exported secret.
        const pid_t ended = ::fork();
        if (ended == 0) ::_exit(0);
        ASSERT_GT(ended, 0);
        ::waitpid(ended, nullptr, 0);
        const fs::path leftover = home.path() / "runtime" / ("tolvo-share-" + std::to_string(ended) + "-AbC123");
        fs::create_directories(leftover / "1");
        fs::permissions(home.path() / "runtime", fs::perms::owner_all);
        fs::permissions(leftover, fs::perms::owner_all);
        std::ofstream(leftover / "1" / "production.env") << "TOKEN=" << secretValue << "\n";

        CrashableProgram app(TOLVO_APP_BINARY, {}, home.path());
        // The start takes it away; by then the signals are handled.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (fs::exists(leftover) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(leftover));

        const int status = app.endWith(signal);

        // A normal end (the event loop left, everything destroyed in order), not the signal's default.
        EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? ::strsignal(WTERMSIG(status)) : "");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}
