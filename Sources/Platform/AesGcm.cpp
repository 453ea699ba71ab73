#include "Platform/AesGcm.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Platform/CryptoLibrary.hpp"
#include "Platform/SecureWipe.hpp"

namespace tolvo::platform {

namespace {

struct CipherContextDeleter {
    decltype(&::EVP_CIPHER_CTX_free) free;
    void operator()(EVP_CIPHER_CTX* context) const { free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext newCipherContext(const CryptoFunctions& crypto) {
    return CipherContext(crypto.EVP_CIPHER_CTX_new(), CipherContextDeleter{crypto.EVP_CIPHER_CTX_free});
}

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

bool fitsInInt(std::size_t n) { return n <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

} // namespace

SymmetricKey SymmetricKey::random() {
    const CryptoFunctions& crypto = cryptoLibrary();
    SymmetricKey key;
    if (crypto.RAND_bytes(key.bytes_.data(), static_cast<int>(key.bytes_.size())) != 1)
        throw std::runtime_error("The random source could not produce a key");
    return key;
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(std::string_view bytes) {
    if (bytes.size() != aesGcmKeySize) return std::nullopt;
    SymmetricKey key;
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(key.bytes_.data()));
    return key;
}

SymmetricKey::~SymmetricKey() { wipeMemory(bytes_.data(), bytes_.size()); }

std::optional<std::string> sealAesGcm(const SymmetricKey& key, std::string_view plaintext) {
    if (!fitsInInt(plaintext.size())) return std::nullopt;
    const CryptoFunctions& crypto = cryptoLibrary();
    std::string out(aesGcmNonceSize + plaintext.size() + aesGcmTagSize, '\0');
    unsigned char* nonce = bytesOf(out);
    unsigned char* ciphertext = nonce + aesGcmNonceSize;
    unsigned char* tag = ciphertext + plaintext.size();
    if (crypto.RAND_bytes(nonce, static_cast<int>(aesGcmNonceSize)) != 1) return std::nullopt;

    CipherContext context = newCipherContext(crypto);
    int length = 0;
    int finalLength = 0;
    if (!context || crypto.EVP_EncryptInit_ex(context.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(aesGcmNonceSize), nullptr) != 1 ||
        crypto.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        crypto.EVP_EncryptUpdate(context.get(), ciphertext, &length, bytesOf(plaintext), static_cast<int>(plaintext.size())) !=
            1 ||
        crypto.EVP_EncryptFinal_ex(context.get(), ciphertext + length, &finalLength) != 1 ||
        static_cast<std::size_t>(length + finalLength) != plaintext.size() ||
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aesGcmTagSize), tag) != 1) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> openAesGcm(const SymmetricKey& key, std::string_view combined) {
    if (combined.size() < aesGcmNonceSize + aesGcmTagSize || !fitsInInt(combined.size())) return std::nullopt;
    const CryptoFunctions& crypto = cryptoLibrary();
    const std::string_view nonce = combined.substr(0, aesGcmNonceSize);
    const std::string_view ciphertext = combined.substr(aesGcmNonceSize, combined.size() - aesGcmNonceSize - aesGcmTagSize);
    std::string tag(combined.substr(combined.size() - aesGcmTagSize));
    std::string plaintext(ciphertext.size(), '\0');

    CipherContext context = newCipherContext(crypto);
    int length = 0;
    int finalLength = 0;
    if (!context || crypto.EVP_DecryptInit_ex(context.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(aesGcmNonceSize), nullptr) != 1 ||
        crypto.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) != 1 ||
        crypto.EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &length, bytesOf(ciphertext),
                                 static_cast<int>(ciphertext.size())) != 1 ||
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(aesGcmTagSize), tag.data()) != 1 ||
        crypto.EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + length, &finalLength) != 1) {
        // Whatever was decrypted before the tag failed is unauthenticated and must not linger.
        wipe(plaintext);
        return std::nullopt;
    }
    plaintext.resize(static_cast<std::size_t>(length + finalLength));
    return plaintext;
}

void wipe(std::string& buffer) noexcept {
    if (!buffer.empty()) wipeMemory(buffer.data(), buffer.size());
    buffer.clear();
}

} // namespace tolvo::platform
