#pragma once

#include "TolvoCore/Models/PersistentModel.hpp"

namespace tolvo::app {

// Deleted here, or no longer in any context (a saved deletion, a merge of another program's, or an
// insert dropped by a rollback). A missing record is not gone: it was never there.
inline bool isRecordGone(const PersistentModel* record) {
    return record != nullptr && (record->isDeleted() || record->modelContext() == nullptr);
}

} // namespace tolvo::app
