#pragma once

#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tolvo::platform {

// The libcrypto functions the program calls, bound from the library at first use. Each member has the
// name and the type (from OpenSSL's own headers) of the function it holds, so calls read as they
// would against the linked library and the compiler checks them.
struct CryptoFunctions {
    decltype(&::RAND_bytes) RAND_bytes;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
};

// The system's libcrypto of the major version the program was built against, loaded on the first call
// from any thread. Throws SharedLibraryError when it or one of the functions is missing.
const CryptoFunctions& cryptoLibrary();

// Loads `soname` and binds the functions above from it, every time it is called: the program goes
// through cryptoLibrary(); tests name a library that is not there.
CryptoFunctions loadCryptoLibrary(const std::string& soname);

} // namespace tolvo::platform
