#include "TolvoCore/Services/VariableIndex.hpp"

#include <algorithm>

namespace tolvo {

VariableIndex::VariableIndex(ModelContext& context, ComparableKey comparableKey)
    : context_(context), comparableKey_(std::move(comparableKey)) {}

bool VariableIndex::belongs(const Variable& variable) const {
    const auto project = project_.lock();
    return project && variable.modelContext() == &context_ && !variable.isDeleted() && variable.project().get() == project.get();
}

void VariableIndex::rebuild(const Project& project) {
    project_ = project.weak_from_this();
    byKey_.clear();
    keyOf_.clear();
    byOrder_.clear();
    sortedOrder_.clear();
    byOrderValid_ = false;
    for (const auto& variable : project.variables()) place(variable);
    seen_ = context_.changeCount();
}

void VariableIndex::place(const std::shared_ptr<Variable>& variable) {
    std::string key = comparableKey_(variable->key());
    byKey_[key].push_back(variable);
    keyOf_.emplace(variable.get(), std::move(key));
}

void VariableIndex::catchUp(const Project& project) {
    if (project_.lock().get() != &project) {
        rebuild(project);
        return;
    }
    if (seen_ == context_.changeCount()) return;
    std::vector<std::shared_ptr<Variable>> touched;
    const bool complete = context_.touchedSince(seen_, [&](PersistentModel& record) {
        if (&record.entity() == &Variable::schemaMetadata())
            touched.push_back(std::static_pointer_cast<Variable>(record.shared_from_this()));
        else if (&record == &project)
            byOrderValid_ = false; // the project or its list changed
    });
    if (!complete) {
        rebuild(project);
        return;
    }
    for (const auto& variable : touched) {
        // The kept order stands while the variable stays in it with the same order (a new value,
        // notes or environments change nothing there).
        const auto sorted = sortedOrder_.find(variable.get());
        const bool stillSorted =
            sorted == sortedOrder_.end() ? !belongs(*variable) : belongs(*variable) && variable->order() == sorted->second;
        byOrderValid_ = byOrderValid_ && stillSorted;
        // Out from under its old key, then in under its current one while it still belongs here.
        if (const auto old = keyOf_.find(variable.get()); old != keyOf_.end()) {
            auto& list = byKey_[old->second];
            std::erase(list, variable);
            if (list.empty()) byKey_.erase(old->second);
            keyOf_.erase(old);
        }
        if (belongs(*variable)) place(variable);
    }
    seen_ = context_.changeCount();
}

std::shared_ptr<Variable> VariableIndex::find(const Project& project, std::string_view key,
                                              const std::function<bool(const Variable&)>& accept) {
    catchUp(project);
    const auto found = byKey_.find(comparableKey_(key));
    if (found == byKey_.end()) return nullptr;
    std::vector<std::shared_ptr<Variable>> accepted;
    for (const auto& variable : found->second)
        if (belongs(*variable) && accept(*variable)) accepted.push_back(variable);
    if (accepted.size() <= 1) return accepted.empty() ? nullptr : accepted.front();
    // Several with the key (rare): the list decides which comes first.
    for (const auto& variable : project.variables())
        if (std::find(accepted.begin(), accepted.end(), variable) != accepted.end()) return variable;
    return nullptr;
}

std::vector<std::shared_ptr<Variable>> VariableIndex::sortedByOrder(const Project& project,
                                                                    const std::function<bool(const Variable&)>& accept) {
    catchUp(project);
    if (!byOrderValid_) {
        byOrder_ = project.variables();
        std::stable_sort(byOrder_.begin(), byOrder_.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
        sortedOrder_.clear();
        for (const auto& variable : byOrder_) sortedOrder_.emplace(variable.get(), variable->order());
        byOrderValid_ = true;
    }
    std::vector<std::shared_ptr<Variable>> result;
    for (const auto& variable : byOrder_)
        if (accept(*variable)) result.push_back(variable);
    return result;
}

} // namespace tolvo
