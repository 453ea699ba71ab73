#include "TolvoCore/Services/VariableIndex.hpp"

#include <algorithm>

namespace tolvo {

VariableIndex::VariableIndex(ModelContext& context, ComparableKey comparableKey)
    : context_(context), comparableKey_(std::move(comparableKey)) {}

bool VariableIndex::belongs(const Kept& kept, const Variable& variable) const {
    const auto project = kept.project.lock();
    return project && variable.modelContext() == &context_ && !variable.isDeleted() && variable.project().get() == project.get();
}

void VariableIndex::rebuild(Kept& kept, const Project& project) {
    kept.project = project.weak_from_this();
    kept.byKey.clear();
    kept.keyOf.clear();
    kept.byOrder.clear();
    kept.sortedOrder.clear();
    kept.byOrderValid = false;
    for (const auto& variable : project.variables()) place(kept, variable);
    kept.seen = context_.changeCount();
}

void VariableIndex::place(Kept& kept, const std::shared_ptr<Variable>& variable) {
    std::string key = comparableKey_(variable->key());
    kept.byKey[key].push_back(variable);
    kept.keyOf.emplace(variable.get(), std::move(key));
}

VariableIndex::Kept& VariableIndex::catchUp(const Project& project) {
    // Indexes of projects that are gone are dropped on the way.
    std::erase_if(kept_, [](const auto& kept) { return kept->project.expired(); });
    auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const auto& kept) { return kept->project.lock().get() == &project; });
    if (found == kept_.end()) {
        if (kept_.size() >= projectsKept) kept_.pop_back();
        kept_.insert(kept_.begin(), std::make_unique<Kept>());
        rebuild(*kept_.front(), project);
        return *kept_.front();
    }
    std::rotate(kept_.begin(), found, found + 1);
    Kept& kept = *kept_.front();
    // Rows added to the file without records (a large import) leave the list unread and pass the
    // journal by: the index is made again from the list as it is read now.
    if (!context_.isListRead(project, Project::Key::variables)) {
        rebuild(kept, project);
        return kept;
    }
    if (kept.seen == context_.changeCount()) return kept;
    std::vector<std::shared_ptr<Variable>> touched;
    const bool complete = context_.touchedSince(kept.seen, [&](PersistentModel& record) {
        if (&record.entity() == &Variable::schemaMetadata())
            touched.push_back(std::static_pointer_cast<Variable>(record.shared_from_this()));
        else if (&record == &project)
            kept.byOrderValid = false; // the project or its list changed
    });
    if (!complete) {
        rebuild(kept, project);
        return kept;
    }
    for (const auto& variable : touched) {
        // The kept order stands while the variable stays in it with the same order (a new value,
        // notes or environments change nothing there).
        const auto sorted = kept.sortedOrder.find(variable.get());
        const bool stillSorted = sorted == kept.sortedOrder.end()
                                     ? !belongs(kept, *variable)
                                     : belongs(kept, *variable) && variable->order() == sorted->second;
        kept.byOrderValid = kept.byOrderValid && stillSorted;
        // Out from under its old key, then in under its current one while it still belongs here.
        if (const auto old = kept.keyOf.find(variable.get()); old != kept.keyOf.end()) {
            auto& list = kept.byKey[old->second];
            std::erase(list, variable);
            if (list.empty()) kept.byKey.erase(old->second);
            kept.keyOf.erase(old);
        }
        if (belongs(kept, *variable)) place(kept, variable);
    }
    kept.seen = context_.changeCount();
    return kept;
}

std::shared_ptr<Variable> VariableIndex::find(const Project& project, std::string_view key,
                                              const std::function<bool(const Variable&)>& accept) {
    const Kept& kept = catchUp(project);
    const auto found = kept.byKey.find(comparableKey_(key));
    if (found == kept.byKey.end()) return nullptr;
    std::vector<std::shared_ptr<Variable>> accepted;
    for (const auto& variable : found->second)
        if (belongs(kept, *variable) && accept(*variable)) accepted.push_back(variable);
    if (accepted.size() <= 1) return accepted.empty() ? nullptr : accepted.front();
    // Several with the key (rare): the list decides which comes first.
    for (const auto& variable : project.variables())
        if (std::find(accepted.begin(), accepted.end(), variable) != accepted.end()) return variable;
    return nullptr;
}

std::vector<std::shared_ptr<Variable>> VariableIndex::sortedByOrder(const Project& project,
                                                                    const std::function<bool(const Variable&)>& accept) {
    Kept& kept = catchUp(project);
    if (!kept.byOrderValid) {
        kept.byOrder = project.variables();
        std::stable_sort(kept.byOrder.begin(), kept.byOrder.end(),
                         [](const auto& a, const auto& b) { return a->order() < b->order(); });
        kept.sortedOrder.clear();
        for (const auto& variable : kept.byOrder) kept.sortedOrder.emplace(variable.get(), variable->order());
        kept.byOrderValid = true;
    }
    std::vector<std::shared_ptr<Variable>> result;
    for (const auto& variable : kept.byOrder)
        if (accept(*variable)) result.push_back(variable);
    return result;
}

} // namespace tolvo
