/*
 * Builds the values of the navigation stack and gives each a hash that agrees with its defaulted
 * equality. The factories use required() to check that a case has the records it needs, and leave
 * null only where the case allows it. hash() feeds the case position and then each record through
 * HashFeed, with a presence marker only where null is allowed. refersToDeletedRecord() asks
 * isRecordGone of each record, and the free function dispatches it over the Route variant.
 */
#include "Tolvo/Services/NavigationRoutes.hpp"

#include <stdexcept>
#include <string>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Services/RecordGone.hpp"

namespace tolvo::app {

namespace {

// Feeds values in order, like a hasher: the case's position, then each payload.
class HashFeed {
public:
    explicit HashFeed(std::size_t casePosition) { add(casePosition); }

    template <typename Record>
    HashFeed& record(const std::shared_ptr<Record>& record) {
        // Hashes the pointer and not the record's contents, which matches shared_ptr equality,
        // since that compares identity.
        add(std::hash<std::shared_ptr<Record>>{}(record));
        return *this;
    }
    // An optional record: a marker (0 absent, 1 present), then the record when present.
    template <typename Record>
    HashFeed& optionalRecord(const std::shared_ptr<Record>& record) {
        add(record ? 1 : 0);
        if (record) this->record(record);
        return *this;
    }
    std::size_t value() const { return value_; }

private:
    // Each value is mixed with the running value, so the order of the feed matters: project then
    // environment is not the same feed as environment then project.
    void add(std::size_t v) { value_ ^= v + 0x9e3779b97f4a7c15ULL + (value_ << 6) + (value_ >> 2); }

    std::size_t value_ = 0;
};

template <typename Record>
std::shared_ptr<Record> required(std::shared_ptr<Record> record, const char* what) {
    // The message names the missing record, for example "a route needs its project".
    if (!record) throw std::invalid_argument(std::string("a route needs its ") + what);
    return record;
}

} // namespace

ProjectRoute ProjectRoute::projectEditor(std::shared_ptr<Project> project) {
    // There is no required() here, because a null project means the editor of a new project.
    return ProjectRoute(Case::projectEditor, std::move(project));
}
ProjectRoute ProjectRoute::projectExport(std::shared_ptr<Project> project) {
    return ProjectRoute(Case::projectExport, required(std::move(project), "project"));
}
ProjectRoute ProjectRoute::environmentsList(std::shared_ptr<Project> project) {
    return ProjectRoute(Case::environmentsList, required(std::move(project), "project"));
}

// isRecordGone is false for null, so the editor of a new project never counts as deleted.
bool ProjectRoute::refersToDeletedRecord() const { return isRecordGone(project_.get()); }

std::size_t ProjectRoute::hash() const {
    HashFeed feed(static_cast<std::size_t>(case_));
    // Only the editor may hold a null project, so only the editor feeds a marker. An editor
    // without a project feeds its case and then 0; an editor with a project feeds its case, then
    // 1, then the pointer hash.
    if (case_ == Case::projectEditor)
        feed.optionalRecord(project_);
    else
        feed.record(project_);
    return feed.value();
}

EnvironmentRoute EnvironmentRoute::variablesList(std::shared_ptr<Project> project,
                                                 std::shared_ptr<EnvironmentGroup> environment) {
    return EnvironmentRoute(Case::variablesList, required(std::move(project), "project"),
                            required(std::move(environment), "environment"));
}
EnvironmentRoute EnvironmentRoute::environmentEditor(std::shared_ptr<Project> project,
                                                     std::shared_ptr<EnvironmentGroup> environment) {
    return EnvironmentRoute(Case::environmentEditor, required(std::move(project), "project"), std::move(environment));
}

bool EnvironmentRoute::refersToDeletedRecord() const { return isRecordGone(project_.get()) || isRecordGone(environment_.get()); }

std::size_t EnvironmentRoute::hash() const {
    HashFeed feed(static_cast<std::size_t>(case_));
    feed.record(project_);
    if (case_ == Case::environmentEditor)
        feed.optionalRecord(environment_);
    else
        feed.record(environment_);
    return feed.value();
}

VariableRoute VariableRoute::variableEditor(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                                            std::shared_ptr<Variable> variable) {
    return VariableRoute(Case::variableEditor, required(std::move(project), "project"), std::move(environment),
                         std::move(variable));
}
VariableRoute VariableRoute::importVariables(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment) {
    return VariableRoute(Case::importVariables, required(std::move(project), "project"),
                         required(std::move(environment), "environment"), nullptr);
}
VariableRoute VariableRoute::exportVariables(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment) {
    return VariableRoute(Case::exportVariables, required(std::move(project), "project"),
                         required(std::move(environment), "environment"), nullptr);
}

bool VariableRoute::refersToDeletedRecord() const {
    return isRecordGone(project_.get()) || isRecordGone(environment_.get()) || isRecordGone(variable_.get());
}

std::size_t VariableRoute::hash() const {
    HashFeed feed(static_cast<std::size_t>(case_));
    feed.record(project_);
    // In the editor, the environment and the variable can each be null, so both get markers. The
    // import and export cases always carry an environment and never a variable, so the variable is
    // not fed at all.
    if (case_ == Case::variableEditor)
        feed.optionalRecord(environment_).optionalRecord(variable_);
    else
        feed.record(environment_);
    return feed.value();
}

// Every AppRoute equals every other, so the case alone is its hash.
std::size_t AppRoute::hash() const { return HashFeed(static_cast<std::size_t>(Case::security)).value(); }

bool refersToDeletedRecord(const Route& route) {
    return std::visit([](const auto& r) { return r.refersToDeletedRecord(); }, route);
}

} // namespace tolvo::app
