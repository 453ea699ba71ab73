#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tolvo::platform {

// A system library, or one of its functions, that could not be bound: the operation that needed it
// fails with this, as it would on an I/O error.
class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A system library loaded by the program when first needed rather than by the dynamic linker before
// main(), so that a start that never uses it does not pay for mapping and relocating it. It is never
// unloaded: libraries such as libcrypto keep state that must outlive every caller.
class SharedLibrary {
public:
    enum class Symbols {
        local,  // its symbols are reachable through this object only
        global, // its symbols join the program's global scope, behind the program and what is preloaded
    };

    // `soname` is a fixed name from the build, looked up the way the dynamic linker looks up a linked
    // library; never one taken from the environment or a file. Throws SharedLibraryError.
    static SharedLibrary open(const std::string& soname, Symbols symbols);
    // One of the programs' own modules, at an absolute `path` only: dlopen would look a bare name up in
    // LD_LIBRARY_PATH and the system's library folders, and a relative path in the working folder. Its
    // symbols stay its own, so that what it brings along (GLib, Qt's plugins) stays out of the program's
    // lookups. Throws SharedLibraryError.
    static SharedLibrary openModule(const std::filesystem::path& path);

    // `name` at symbol version `version` in this library. Throws SharedLibraryError when absent.
    void* versionedSymbol(const char* name, const char* version) const;
    // `name` in this library itself, whatever its version. Throws SharedLibraryError when absent.
    void* symbol(const char* name) const;
    // `name` as the program's own references would resolve it: a preloaded definition comes before
    // this library's. Throws SharedLibraryError when nothing defines it.
    void* globalSymbol(const char* name) const;

    template <class Function>
    Function versionedFunction(const char* name, const char* version) const {
        return reinterpret_cast<Function>(versionedSymbol(name, version));
    }
    template <class Function>
    Function globalFunction(const char* name) const {
        return reinterpret_cast<Function>(globalSymbol(name));
    }

    const std::string& soname() const { return soname_; }

private:
    SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    static SharedLibrary load(const std::string& name, int flags);

    void* handle_;
    std::string soname_;
};

// Says once on standard error which library or function was missing, so that a failure the user sees
// (a password check that cannot be made, secrets that cannot be opened) has its cause in the log.
void reportLibraryNotLoaded(const SharedLibraryError& error);

// A library's table of functions, bound by the first caller (the constructor runs once, as a
// function-local static's initialiser, which is thread-safe). A failure is kept and reported to every
// caller: the library is not looked for again.
template <class Functions>
class LoadedOnce {
public:
    template <class Load>
    explicit LoadedOnce(Load load) {
        try {
            functions_.emplace(load());
        } catch (const SharedLibraryError& error) {
            failure_ = std::current_exception();
            reportLibraryNotLoaded(error);
        }
    }

    // Throws the SharedLibraryError that the load ended with.
    const Functions& get() const {
        if (!functions_) std::rethrow_exception(failure_);
        return *functions_;
    }

private:
    std::optional<Functions> functions_;
    std::exception_ptr failure_;
};

} // namespace tolvo::platform
