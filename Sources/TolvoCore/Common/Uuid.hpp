#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// A 128-bit identifier. Every identifier the system writes as text uses the canonical
// 36-character form in upper case; parsing accepts either letter case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero); use random() for a fresh one.
    constexpr Uuid() = default;
    explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A random version-4 identifier from the operating system's random source.
    static Uuid random();

    // Accepts only the hyphenated 8-4-4-4-12 form, hexadecimal digits in either case.
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical upper-case text, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string uuidString() const;

    const Bytes& bytes() const { return bytes_; }
    bool isNil() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

} // namespace tolvo

template <>
struct std::hash<tolvo::Uuid> {
    std::size_t operator()(const tolvo::Uuid& id) const noexcept;
};
