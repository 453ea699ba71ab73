#include "TolvoCore/Common/Identifiers.hpp"

#include <mutex>

namespace tolvo {

namespace {
std::mutex identityMutex;
std::optional<std::string>& identityStorage() {
    static std::optional<std::string> identity;
    return identity;
}
} // namespace

void ProcessIdentity::setBundleIdentifier(std::optional<std::string> identifier) {
    std::lock_guard lock(identityMutex);
    identityStorage() = std::move(identifier);
}

std::optional<std::string> ProcessIdentity::bundleIdentifier() {
    std::lock_guard lock(identityMutex);
    return identityStorage();
}

bool isRunningAsCLI() {
    const auto identifier = ProcessIdentity::bundleIdentifier();
    return !identifier || *identifier == bundle::commandLineToolIdentifier;
}

} // namespace tolvo
