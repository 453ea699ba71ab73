#include "Platform/SharedLibrary.hpp"

#include <cstdio>
#include <dlfcn.h>

namespace tolvo::platform {

namespace {

std::string lastError(const std::string& fallback) {
    const char* error = ::dlerror();
    return error != nullptr ? std::string(error) : fallback;
}

} // namespace

SharedLibrary SharedLibrary::load(const std::string& name, int flags) {
    // RTLD_NOW: a library with an unresolved reference fails here, not in the middle of a call. Not
    // RTLD_DEEPBIND: the sanitizers' runtime refuses it.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | flags);
    // dlerror's messages start with the library's name or path.
    if (handle == nullptr) throw SharedLibraryError(lastError(name + ": cannot be loaded"));
    return SharedLibrary(handle, name);
}

SharedLibrary SharedLibrary::open(const std::string& soname, Symbols symbols) {
    // A bare soname on purpose: dlopen then searches as the dynamic linker does for a linked library.
    // A name with a slash would be taken as a path, which a system library never needs.
    if (soname.empty() || soname.find('/') != std::string::npos)
        throw SharedLibraryError("not a library name: \"" + soname + "\"");
    return load(soname, symbols == Symbols::global ? RTLD_GLOBAL : RTLD_LOCAL);
}

SharedLibrary SharedLibrary::openModule(const std::filesystem::path& path) {
    if (!path.is_absolute()) throw SharedLibraryError(path.string() + ": not an absolute path");
    return load(path.string(), RTLD_LOCAL);
}

void* SharedLibrary::versionedSymbol(const char* name, const char* version) const {
    void* address = ::dlvsym(handle_, name, version);
    if (address == nullptr) throw SharedLibraryError(soname_ + ": no function " + name + "@" + version);
    return address;
}

void* SharedLibrary::symbol(const char* name) const {
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) throw SharedLibraryError(soname_ + ": no matching entry point " + name);
    return address;
}

void* SharedLibrary::globalSymbol(const char* name) const {
    void* address = ::dlsym(RTLD_DEFAULT, name);
    if (address == nullptr) throw SharedLibraryError(soname_ + ": no function " + name);
    return address;
}

void reportLibraryNotLoaded(const SharedLibraryError& error) {
    std::fprintf(stderr, "tolvo: a system library is missing (%s)\n", error.what());
}

} // namespace tolvo::platform
