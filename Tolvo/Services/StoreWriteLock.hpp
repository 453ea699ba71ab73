#pragma once

#include <optional>

#include <QString>

#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo::app {

class LockGate;

// The store's write lock for a screen's check-then-write (a name or key that must not exist yet, an
// order taken from a count), with other programs' commits merged. When it cannot be had (another
// program held it too long, or the application is locked) there is none, and `error` says why, for
// the screen to show.
std::optional<ModelContext::WriteTransaction> openWriteTransaction(ModelContext& context, QString& error);

// The application's lock over its store: while `gate` reports the application locked, screens write
// nothing to `context`, whether through openWriteTransaction or after asking storeWriteRefusal. The
// application sets the gate of its main context, and takes it away (null) before the context goes.
// GUI thread only.
void guardStoreWrites(const ModelContext& context, const LockGate* gate);
// Why a screen may not change `context` now (the application is locked); none when it may. Screens
// whose change needs no write transaction ask it first.
std::optional<QString> storeWriteRefusal(const ModelContext& context);

} // namespace tolvo::app
