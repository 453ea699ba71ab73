#pragma once

#include <array>
#include <string_view>

// Texts that the system writes in place of a value. None of them is ever a real value, so an import
// that meets one (an export read back in) must not store it.
namespace tolvo::placeholder {

inline constexpr std::string_view secured = "[SECURED]";              // a secret record's stored value
inline constexpr std::string_view redacted = "[REDACTED]";            // a secret withheld from an export
inline constexpr std::string_view secret = "[SECRET]";                // a secret value shown to an assistant
inline constexpr std::string_view keychainError = "[KEYCHAIN_ERROR]"; // a secret that could not be read
inline constexpr std::string_view error = "[ERROR]";
inline constexpr std::string_view noValueStored = "[NO_VALUE_STORED]";

inline constexpr std::array<std::string_view, 6> all{secured, redacted, secret, keychainError, error, noValueStored};

inline constexpr bool isPlaceholder(std::string_view value) {
    for (std::string_view p : all)
        if (value == p) return true;
    return false;
}

} // namespace tolvo::placeholder
