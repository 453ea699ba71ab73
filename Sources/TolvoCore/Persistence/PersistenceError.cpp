/*
 * Builds the user-facing text of a PersistenceError from one fixed sentence per kind plus an
 * optional detail, and passes it to LocalizedError while keeping the kind and detail for callers
 * to inspect.
 */
#include "TolvoCore/Persistence/PersistenceError.hpp"

namespace tolvo {

namespace {

struct KindText {
    PersistenceError::Kind kind;
    const char* text;
};

constexpr KindText kMessages[] = {
    {PersistenceError::Kind::cannotCreateFolder, "The folder of the data store could not be created"},
    {PersistenceError::Kind::cannotOpenStore, "The data store could not be opened"},
    {PersistenceError::Kind::incompatibleStore, "The data store does not have the expected format"},
    {PersistenceError::Kind::storeBusy, "The data store is in use by another program"},
    {PersistenceError::Kind::storeNotWritable, "The data store cannot be opened for writing"},
    {PersistenceError::Kind::readFailed, "The data store could not be read"},
    {PersistenceError::Kind::saveFailed, "The changes could not be saved"},
};

} // namespace

// Scans kMessages for the kind; a kind with no entry leaves the sentence empty. An empty detail
// ends the sentence with a full stop, and any other detail follows it after a colon, as in "The
// changes could not be saved: x".
std::string PersistenceError::message(Kind kind, const std::string& detail) {
    std::string text;
    for (const auto& entry : kMessages)
        if (entry.kind == kind) text = entry.text;
    return detail.empty() ? text + "." : text + ": " + detail;
}

// The base is built first, from detail before it is moved into detail_; this order is what lets
// the message still see the text.
PersistenceError::PersistenceError(Kind kind, std::string detail)
    : LocalizedError(message(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

} // namespace tolvo
