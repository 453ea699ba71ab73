#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo {

// Finds a project's variables by key without walking the whole project, and keeps the project's
// variables sorted by order between calls. Built for each of the few projects asked about last (a
// caller going back and forth between projects pays no rebuild), each kept in step with the context
// through its journal of touched records, so a change costs what it touched, not the size of the
// project. Answers are exactly those of a walk over the project's list: every candidate is checked
// against the record as it is now.
class VariableIndex {
public:
    // The text under which equal keys meet (the store's one key-equality rule).
    using ComparableKey = std::function<std::string(std::string_view)>;

    VariableIndex(ModelContext& context, ComparableKey comparableKey);

    // The first variable in the project's list order whose key equals `key` and that `accept` takes;
    // null when none.
    std::shared_ptr<Variable> find(const Project& project, std::string_view key,
                                   const std::function<bool(const Variable&)>& accept);

    // The project's variables that `accept` takes, by `order`; equal orders keep their list order.
    std::vector<std::shared_ptr<Variable>> sortedByOrder(const Project& project,
                                                         const std::function<bool(const Variable&)>& accept);

    // How many projects keep their index; the least recently asked goes first.
    static constexpr std::size_t projectsKept = 4;

private:
    // One project's index.
    struct Kept {
        std::weak_ptr<const PersistentModel> project;
        std::uint64_t seen = 0;
        std::unordered_map<std::string, std::vector<std::shared_ptr<Variable>>> byKey;
        std::unordered_map<const Variable*, std::string> keyOf;
        // Kept while no variable of the project was touched; empty when it must be made again.
        std::vector<std::shared_ptr<Variable>> byOrder;
        std::unordered_map<const Variable*, std::int64_t> sortedOrder; // each one's order when sorted
        bool byOrderValid = false;
    };

    bool belongs(const Kept& kept, const Variable& variable) const;
    // The project's index, brought up to date and made the most recently used.
    Kept& catchUp(const Project& project);
    void rebuild(Kept& kept, const Project& project);
    void place(Kept& kept, const std::shared_ptr<Variable>& variable);

    ModelContext& context_;
    ComparableKey comparableKey_;
    std::vector<std::unique_ptr<Kept>> kept_; // most recently used first
};

} // namespace tolvo
