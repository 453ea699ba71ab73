#include "Platform/CryptoLibrary.hpp"

#include <openssl/opensslv.h>

#include "Platform/SharedLibrary.hpp"

namespace tolvo::platform {

namespace {

#define TOLVO_STRINGIFY_(x) #x
#define TOLVO_STRINGIFY(x) TOLVO_STRINGIFY_(x)

// Set by the build from the OpenSSL it found; the headers used for the types must be of that version.
static_assert(TOLVO_LIBCRYPTO_MAJOR == OPENSSL_VERSION_MAJOR, "OpenSSL's headers and library are of different versions");
constexpr const char* cryptoSoname = "libcrypto.so." TOLVO_STRINGIFY(TOLVO_LIBCRYPTO_MAJOR);

// Every function we call has been in libcrypto since 3.0 under this version; binding the version too
// keeps a later release's function of the same name but another contract from being picked.
constexpr const char* cryptoSymbolVersion = "OPENSSL_3.0.0";

} // namespace

CryptoFunctions loadCryptoLibrary(const std::string& soname) {
    const SharedLibrary library = SharedLibrary::open(soname, SharedLibrary::Symbols::local);
    CryptoFunctions f{};
    // The member, the function's type and the name looked up come from one spelling, so they cannot
    // drift apart.
#define TOLVO_BIND(name) f.name = library.versionedFunction<decltype(&::name)>(#name, cryptoSymbolVersion)
    TOLVO_BIND(RAND_bytes);
    TOLVO_BIND(EVP_aes_256_gcm);
    TOLVO_BIND(EVP_CIPHER_CTX_new);
    TOLVO_BIND(EVP_CIPHER_CTX_free);
    TOLVO_BIND(EVP_CIPHER_CTX_ctrl);
    TOLVO_BIND(EVP_EncryptInit_ex);
    TOLVO_BIND(EVP_EncryptUpdate);
    TOLVO_BIND(EVP_EncryptFinal_ex);
    TOLVO_BIND(EVP_DecryptInit_ex);
    TOLVO_BIND(EVP_DecryptUpdate);
    TOLVO_BIND(EVP_DecryptFinal_ex);
#undef TOLVO_BIND
    return f;
}

const CryptoFunctions& cryptoLibrary() {
    static const LoadedOnce<CryptoFunctions> loaded([] { return loadCryptoLibrary(cryptoSoname); });
    return loaded.get();
}

} // namespace tolvo::platform
