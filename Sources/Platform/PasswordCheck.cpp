#include "Platform/PasswordCheck.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>
#include <vector>

#include "Platform/PamLibrary.hpp"
#include "Platform/SharedLibrary.hpp"

namespace tolvo::platform {

Password::Password(std::string_view utf8) {
    bytes_.reserve(utf8.size() + 1);
    bytes_.assign(utf8.begin(), utf8.end());
    bytes_.push_back('\0');
}

Password::~Password() { clear(); }

Password::Password(Password&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

Password& Password::operator=(Password&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void Password::clear() {
    wipeMemory(bytes_.data(), bytes_.capacity());
    bytes_.clear();
}

std::optional<std::string> currentAccountName() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr || *found->pw_name == '\0') return std::nullopt;
        return std::string(found->pw_name);
    }
}

namespace {

struct ConversationData {
    const Password* password;
};

void freeResponses(pam_response* responses, int count) {
    if (responses == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp != nullptr) {
            wipeMemory(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// Answers every hidden prompt with the password and nothing else: a module asking for visible input
// (another user name, a one-time code shown as typed) gets a conversation error, so the password is
// never handed to a prompt that might echo or log it.
int converse(int count, const pam_message** messages, pam_response** out, void* appData) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG || out == nullptr) return PAM_CONV_ERR;
    const auto* data = static_cast<const ConversationData*>(appData);
    auto* responses = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (responses == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: {
            const std::size_t size = data->password->size();
            char* copy = static_cast<char*>(std::malloc(size + 1));
            if (copy == nullptr) {
                freeResponses(responses, count);
                return PAM_BUF_ERR;
            }
            std::memcpy(copy, data->password->c_str(), size + 1);
            responses[i].resp = copy;
            break;
        }
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: break;
        default: freeResponses(responses, count); return PAM_CONV_ERR;
        }
    }
    *out = responses;
    return PAM_SUCCESS;
}

PasswordCheckResult resultOf(int status) {
    switch (status) {
    case PAM_SUCCESS: return PasswordCheckResult::accepted;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES: return PasswordCheckResult::rejected;
    default: return PasswordCheckResult::unavailable;
    }
}

// Without libpam no check can be made: the same answer as a PAM that cannot start, and the cause is
// on standard error (said once, when the load failed).
const PamFunctions* loadedPam() {
    try {
        return &pamLibrary();
    } catch (const SharedLibraryError&) {
        return nullptr;
    }
}

} // namespace

bool passwordCheckAvailable(std::string_view service, std::string_view account) {
    if (service.empty() || account.empty()) return false;
    const PamFunctions* pam = loadedPam();
    if (pam == nullptr) return false;
    ConversationData data{nullptr};
    const pam_conv conversation{converse, &data};
    pam_handle_t* handle = nullptr;
    const std::string serviceName(service), accountName(account);
    const int status = pam->pam_start(serviceName.c_str(), accountName.c_str(), &conversation, &handle);
    if (handle != nullptr) pam->pam_end(handle, status);
    return status == PAM_SUCCESS;
}

PasswordCheckResult checkPassword(std::string_view service, std::string_view account, const Password& password) {
    if (service.empty() || account.empty()) return PasswordCheckResult::unavailable;
    const PamFunctions* pam = loadedPam();
    if (pam == nullptr) return PasswordCheckResult::unavailable;
    ConversationData data{&password};
    const pam_conv conversation{converse, &data};
    pam_handle_t* handle = nullptr;
    const std::string serviceName(service), accountName(account);
    int status = pam->pam_start(serviceName.c_str(), accountName.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        if (handle != nullptr) pam->pam_end(handle, status);
        return PasswordCheckResult::unavailable;
    }
    status = pam->pam_authenticate(handle, 0);
    pam->pam_end(handle, status);
    return resultOf(status);
}

} // namespace tolvo::platform
