#pragma once

#include <memory>
#include <set>
#include <vector>

#include <QString>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class EnvironmentGroup;
class ModelContext;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// What one repair did. `saved` false means nothing at all changed: the store and the context are as
// they were, and no secret may be removed.
struct DataRepairResult {
    int repaired = 0;
    int deleted = 0;
    bool saved = true;
    QString error;
    // Secret values of the deleted variables, to remove once the deletion is committed.
    std::vector<Uuid> secretsToRemove;
};

// The bulk mend of the links between stored records, shared by the data-health screen and the data
// inspector. It runs with the store's write lock held (StoreWriteLock::whenHeld, which merged what
// other programs committed), so it mends the records as they are stored now (a variable another program has just given an
// environment is not deleted as having none) and nobody commits in between. In one save it
//  1. gives every variable with an empty project identifier and a project link that project's id
//     (fillMissingProjectIDs);
//  2. deletes every variable that applies to no environment (its secret value goes afterwards);
//  3. deletes every environment without a project, and takes its id out of the variables that still
//     name it, so that a variable left with none shows as a problem instead of silently vanishing
//     from every list.
// A failed save changes nothing: nothing is repaired, deleted or removed.
class DataRepair {
public:
    // Every variable and environment of the store, as stored now; the caller holds the write lock.
    static DataRepairResult run(ModelContext& context);

    // Takes the ids out of every live variable's environment set, without saving. A set left empty
    // becomes the empty text. How many variables it changed.
    static int forgetEnvironments(ModelContext& context, const std::set<Uuid>& environmentIDs);

    // Whether the text fields count as empty: only zero characters (a text of blanks is not empty).
    static bool isEmptyField(const std::string& text) { return text.empty(); }
};

} // namespace tolvo::app
