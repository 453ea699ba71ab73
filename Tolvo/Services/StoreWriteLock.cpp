#include "Tolvo/Services/StoreWriteLock.hpp"

#include <exception>
#include <map>

#include "Tolvo/Services/Lock/LockGate.hpp"

namespace tolvo::app {

namespace {
std::map<const ModelContext*, const LockGate*>& storeGates() {
    static std::map<const ModelContext*, const LockGate*> gates;
    return gates;
}
} // namespace

void guardStoreWrites(const ModelContext& context, const LockGate* gate) {
    if (gate == nullptr)
        storeGates().erase(&context);
    else
        storeGates()[&context] = gate;
}

std::optional<QString> storeWriteRefusal(const ModelContext& context) {
    const auto found = storeGates().find(&context);
    if (found == storeGates().end() || !LockGate::refuses(found->second)) return std::nullopt;
    return LockGate::refusalMessage;
}

std::optional<ModelContext::WriteTransaction> openWriteTransaction(ModelContext& context, QString& error) {
    if (auto refusal = storeWriteRefusal(context)) {
        error = *refusal;
        return std::nullopt;
    }
    try {
        return std::optional<ModelContext::WriteTransaction>(std::in_place, context);
    } catch (const std::exception& failure) {
        error = QString::fromStdString(failure.what());
        return std::nullopt;
    }
}

} // namespace tolvo::app
