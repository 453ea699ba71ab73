#include "Platform/PamLibrary.hpp"

#include "Platform/SharedLibrary.hpp"

namespace tolvo::platform {

namespace {

constexpr const char* pamSoname = "libpam.so.0";

} // namespace

PamFunctions loadPamLibrary(const std::string& soname) {
    // Global, and the functions looked up in the global scope rather than in libpam: a library that
    // stands in for PAM by being preloaded (pam_wrapper, in the tests) is then the one called, as it
    // would be had libpam been linked.
    const SharedLibrary library = SharedLibrary::open(soname, SharedLibrary::Symbols::global);
    PamFunctions f{};
#define TOLVO_BIND(name) f.name = library.globalFunction<decltype(&::name)>(#name)
    TOLVO_BIND(pam_start);
    TOLVO_BIND(pam_authenticate);
    TOLVO_BIND(pam_end);
#undef TOLVO_BIND
    return f;
}

const PamFunctions& pamLibrary() {
    static const LoadedOnce<PamFunctions> loaded([] { return loadPamLibrary(pamSoname); });
    return loaded.get();
}

} // namespace tolvo::platform
