#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "TolvoCore/Common/LocalizedError.hpp"

// What the secrets file holds once opened: a JSON object from an identifier text to a secret value,
// every key and value UTF-8 text. Only the texts; sealing it and the file itself are SecureStorage's.
namespace tolvo::secretsfile {

// Identifier text to secret value.
using SecretMap = std::unordered_map<std::string, std::string>;

// A plaintext or a value that the format cannot hold. Its message never quotes either.
class SecretsFileFormatError : public LocalizedError {
public:
    enum class Case {
        notAnObjectOfTexts, // the plaintext is not a JSON object whose values are all texts
        valueNotText,       // a value to store is not valid UTF-8
    };

    explicit SecretsFileFormatError(Case errorCase);

    Case errorCase() const { return case_; }
    static std::string_view description(Case errorCase);

private:
    Case case_;
};

// What the entries of a map take in its JSON text, kept with every change of the map so that a write
// neither measures nor scans the map before writing it.
struct EncodedSize {
    std::size_t bytes = 0;   // every entry's key and value, the colon and a comma
    std::size_t escaped = 0; // entries with something to escape
    void add(std::string_view key, std::string_view value);
    void remove(std::string_view key, std::string_view value);
};

// The size of every entry of `secrets`, measured once.
EncodedSize measure(const SecretMap& secrets);

// The JSON object of `secrets`, whose size `encoded` keeps, written once into a buffer of exactly that
// size. Every text in the map must be UTF-8 (requireText). Throws std::logic_error when `encoded` does
// not fit the map.
std::string encode(const SecretMap& secrets, const EncodedSize& encoded);
inline std::string encode(const SecretMap& secrets) { return encode(secrets, measure(secrets)); }

// The map a plaintext holds; a key given twice keeps its last value. Throws SecretsFileFormatError
// (notAnObjectOfTexts) for anything else. Texts read and dropped on the way are wiped.
SecretMap decode(std::string_view plaintext);

// Throws SecretsFileFormatError (valueNotText) unless `value` is UTF-8 text.
void requireText(std::string_view value);

// Overwrites the values of a map that is going away, then empties it.
void wipe(SecretMap& secrets) noexcept;

} // namespace tolvo::secretsfile
