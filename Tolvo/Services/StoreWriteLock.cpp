#include "Tolvo/Services/StoreWriteLock.hpp"

#include <exception>

namespace tolvo::app {

std::optional<ModelContext::WriteTransaction> openWriteTransaction(ModelContext& context, QString& error) {
    try {
        return std::optional<ModelContext::WriteTransaction>(std::in_place, context);
    } catch (const std::exception& failure) {
        error = QString::fromStdString(failure.what());
        return std::nullopt;
    }
}

} // namespace tolvo::app
