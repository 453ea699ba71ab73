#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::platform {

inline constexpr std::size_t aesGcmKeySize = 32;
inline constexpr std::size_t aesGcmNonceSize = 12;
inline constexpr std::size_t aesGcmTagSize = 16;

// A 256-bit AES key. Its bytes are wiped when it goes away.
class SymmetricKey {
public:
    // A fresh key from the operating system's random source; throws std::runtime_error when that fails
    // (SharedLibraryError when libcrypto cannot be loaded).
    static SymmetricKey random();
    // None unless `bytes` holds exactly 32 bytes.
    static std::optional<SymmetricKey> fromBytes(std::string_view bytes);

    SymmetricKey(const SymmetricKey&) = default;
    SymmetricKey& operator=(const SymmetricKey&) = default;
    ~SymmetricKey();

    std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
    const unsigned char* data() const { return bytes_.data(); }

private:
    SymmetricKey() = default;
    std::array<unsigned char, aesGcmKeySize> bytes_{};
};

// AES-256-GCM with a fresh random nonce and no additional data, in the combined form:
// nonce (12 bytes), ciphertext (as long as the plaintext), tag (16 bytes). None when the cipher fails;
// throws SharedLibraryError when libcrypto cannot be loaded.
std::optional<std::string> sealAesGcm(const SymmetricKey& key, std::string_view plaintext);

// Opens a combined sealed box. None when it is too short to be one or does not authenticate under `key`;
// throws SharedLibraryError when libcrypto cannot be loaded (which says nothing about the box).
std::optional<std::string> openAesGcm(const SymmetricKey& key, std::string_view combined);

// Overwrites the bytes of a buffer that held a key or a plaintext, then empties it.
void wipe(std::string& buffer) noexcept;

} // namespace tolvo::platform
