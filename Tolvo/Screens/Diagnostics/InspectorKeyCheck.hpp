#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QString>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

// Why the inspector's editor refuses to store a selection, with the variable editor's own messages.
struct InspectorKeyProblem {
    QString description;
    // Present for a duplicate key only.
    std::optional<QString> suggestion;
    std::optional<Uuid> existingVariableID;

    bool operator==(const InspectorKeyProblem&) const = default;
};

// The variable rules the inspector's editor must keep before it stores a new project and environment
// set for a variable: at least one environment; a key that keyFault refuses (stored before that rule)
// is not taken into a project it is not in already (`entersProject`), as that makes the key there;
// and no other variable of the same project with the same key in any of those environments. Kept behind this one function so the
// editor can be pointed at the variable screens' shared validation without other changes.
//
// The caller holds the store's write lock (ModelContext::WriteTransaction) from before this check to
// the save it allows, so the check sees other programs' latest commit and none can take the key
// in between.
//
// `project` may be null (the variable is left without a project): then only the environment rule
// applies, as the duplicate rule is a rule within one project.
std::optional<InspectorKeyProblem> checkInspectorSelection(const std::string& key, const std::set<Uuid>& environmentIDs,
                                                           const std::shared_ptr<Project>& project, bool entersProject,
                                                           const std::optional<Uuid>& excludingID, const ModelContext& context);

} // namespace tolvo::app
