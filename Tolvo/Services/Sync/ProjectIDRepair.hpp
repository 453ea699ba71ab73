#pragma once

#include <memory>
#include <vector>

namespace tolvo {
class Variable;
}

namespace tolvo::app {

// The project-identifier mend the variables list runs at start and the diagnostics screens offer:
// every live variable with an empty project identifier (only zero characters count as empty) and a
// project link is given that project's id. Nothing is saved; the caller saves or rolls back. How many
// variables it changed.
int fillMissingProjectIDs(const std::vector<std::shared_ptr<Variable>>& variables);

} // namespace tolvo::app
