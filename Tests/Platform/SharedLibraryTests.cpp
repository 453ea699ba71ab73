#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CryptoLibrary.hpp"
#include "Platform/PamLibrary.hpp"
#include "Platform/SharedLibrary.hpp"

using tolvo::platform::SharedLibrary;
using tolvo::platform::SharedLibraryError;

namespace {

constexpr const char* absentLibrary = "libtolvo-absent-for-tests.so.0";

// Runs `load` and returns the message of the SharedLibraryError it must end with.
std::string loadFailure(const std::function<void()>& load) {
    try {
        load();
    } catch (const SharedLibraryError& error) {
        return error.what();
    }
    ADD_FAILURE() << "the load succeeded";
    return {};
}

} // namespace

// Each way a library or one of its functions can be missing is an error that names what is missing,
// never a null function handed on to be called.
TEST(SharedLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
    struct Case {
        const char* what;
        std::function<void()> load;
        std::string named;
    };
    const Case cases[] = {
        {"library", [] { SharedLibrary::open(absentLibrary, SharedLibrary::Symbols::local); }, absentLibrary},
        {"library, global", [] { SharedLibrary::open(absentLibrary, SharedLibrary::Symbols::global); }, absentLibrary},
        // Refused as a name, not merely not found: dlopen would load a path from the working folder.
        {"path instead of a name", [] { SharedLibrary::open("./libc.so.6", SharedLibrary::Symbols::local); },
         "not a library name: \"./libc.so.6\""},
        {"function",
         [] { SharedLibrary::open("libc.so.6", SharedLibrary::Symbols::local).versionedSymbol("tolvo_absent", "GLIBC_2.2.5"); },
         "tolvo_absent"},
        {"function at another version",
         [] { SharedLibrary::open("libc.so.6", SharedLibrary::Symbols::local).versionedSymbol("malloc", "GLIBC_9.99"); },
         "malloc@GLIBC_9.99"},
        {"function in the global scope",
         [] { SharedLibrary::open("libc.so.6", SharedLibrary::Symbols::local).globalSymbol("tolvo_absent"); }, "tolvo_absent"},
        {"libcrypto", [] { tolvo::platform::loadCryptoLibrary(absentLibrary); }, absentLibrary},
        {"libcrypto's functions in another library", [] { tolvo::platform::loadCryptoLibrary("libc.so.6"); }, "RAND_bytes"},
        {"libpam", [] { tolvo::platform::loadPamLibrary(absentLibrary); }, absentLibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(loadFailure(c.load).find(c.named), std::string::npos);
    }
}

// The library the program loads is the one the build's headers describe, with every function bound.
TEST(SharedLibrary, TheProgramsLibcryptoIsFoundWithAllItsFunctions) {
    const tolvo::platform::CryptoFunctions& crypto = tolvo::platform::cryptoLibrary();
    unsigned char bytes[16]{};
    EXPECT_EQ(crypto.RAND_bytes(bytes, sizeof bytes), 1);
    EXPECT_NE(crypto.EVP_aes_256_gcm(), nullptr);
}
