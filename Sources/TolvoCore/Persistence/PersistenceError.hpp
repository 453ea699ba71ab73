#pragma once

#include <string>

#include "TolvoCore/Common/LocalizedError.hpp"

namespace tolvo {

// Failures of the model container and its context.
class PersistenceError : public LocalizedError {
public:
    enum class Kind {
        cannotCreateFolder, // the store's folder could not be made
        cannotOpenStore,    // the file could not be created or opened as a database
        incompatibleStore,  // the file is a database, but its tables do not fit the schema
        storeBusy,          // another program kept the store locked past the busy timeout
        storeNotWritable,   // the store file exists, but this program may not write it or its folder
        readFailed,         // reading the records failed
        saveFailed,         // writing the changes failed; nothing of them was written
    };

    PersistenceError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    // The underlying reason (SQLite's or the system's text); it never carries stored values.
    const std::string& detail() const { return detail_; }

    static std::string message(Kind kind, const std::string& detail);

private:
    Kind kind_;
    std::string detail_;
};

} // namespace tolvo
