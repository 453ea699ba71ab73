#pragma once

#include <optional>

#include <QString>

#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo::app {

// The store's write lock for a screen's check-then-write (a name or key that must not exist yet, an
// order taken from a count), with other programs' commits merged. When it cannot be had (another
// program held it too long) there is none, and `error` says why, for the screen to show.
std::optional<ModelContext::WriteTransaction> openWriteTransaction(ModelContext& context, QString& error);

} // namespace tolvo::app
