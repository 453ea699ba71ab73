#include "Tolvo/Screens/Variables/VariableSorting.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"

namespace tolvo::app {

void sortVariablesByKey(std::vector<std::shared_ptr<Variable>>& variables) {
    if (variables.size() < 2) return;
    // Collating each key once and sorting the resulting bytes is far cheaper for long lists than
    // collating two keys at every comparison, and orders exactly alike.
    std::vector<std::string> sortKeys;
    sortKeys.reserve(variables.size());
    for (const auto& variable : variables) sortKeys.push_back(text::localizedStandardSortKey(variable->key()));
    std::vector<std::size_t> order(variables.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sortKeys[a] < sortKeys[b]; });
    std::vector<std::shared_ptr<Variable>> sorted;
    sorted.reserve(variables.size());
    for (const std::size_t index : order) sorted.push_back(std::move(variables[index]));
    variables = std::move(sorted);
}

std::vector<std::shared_ptr<EnvironmentGroup>>
environmentsWithVariables(const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                          const std::map<Uuid, std::vector<std::shared_ptr<Variable>>>& variablesByEnvironment) {
    std::vector<std::shared_ptr<EnvironmentGroup>> kept;
    for (const auto& environment : environments) {
        const auto entry = variablesByEnvironment.find(environment->id());
        if (entry != variablesByEnvironment.end() && !entry->second.empty()) kept.push_back(environment);
    }
    return kept;
}

} // namespace tolvo::app
