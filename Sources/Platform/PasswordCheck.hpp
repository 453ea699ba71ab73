#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SecureWipe.hpp"

namespace tolvo::platform {

// A typed password, held no longer than needed: it cannot be copied, and its bytes are overwritten
// before the memory goes back to the allocator (at destruction or at clear()).
class Password {
public:
    Password() = default;
    explicit Password(std::string_view utf8);
    ~Password();
    Password(Password&& other) noexcept;
    Password& operator=(Password&& other) noexcept;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // NUL-terminated, for the PAM conversation.
    const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    bool empty() const { return size() == 0; }
    void clear();

private:
    std::vector<char> bytes_;
};

enum class PasswordCheckResult {
    accepted,
    rejected,    // wrong password (or an account PAM does not know)
    unavailable, // no check could be made: PAM could not start, a module failed or asked for more than a password
};

// Login name of the account running the program (the real user id), from the account database.
// None when the account has no entry there.
std::optional<std::string> currentAccountName();

// Whether PAM can start a transaction for `account` with `service`; cheap, asks for no password.
bool passwordCheckAvailable(std::string_view service, std::string_view account);

// Checks `password` for `account` through the PAM service `service` (authentication only: an unlock
// must not fail on an expired password). Blocks while the modules work, including the pause some
// modules make after a wrong password, so the application calls it off the GUI thread.
PasswordCheckResult checkPassword(std::string_view service, std::string_view account, const Password& password);

} // namespace tolvo::platform
