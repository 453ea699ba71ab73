#pragma once

#include <map>
#include <memory>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class EnvironmentGroup;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The one order of variables on every screen that lists them: ascending by key as people expect
// names ordered (numbers by value, "API_KEY_2" before "API_KEY_10"; letter case only breaks ties;
// the user's locale), keys taken as stored. Stable: variables with equal keys keep their order.
void sortVariablesByKey(std::vector<std::shared_ptr<Variable>>& variables);

// The environments, in their given order, that have at least one variable in `variablesByEnvironment`
// (an environment without an entry, or with an empty one, is left out). Changes neither input.
std::vector<std::shared_ptr<EnvironmentGroup>>
environmentsWithVariables(const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                          const std::map<Uuid, std::vector<std::shared_ptr<Variable>>>& variablesByEnvironment);

} // namespace tolvo::app
