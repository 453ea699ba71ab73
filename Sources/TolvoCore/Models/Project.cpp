#include "TolvoCore/Models/Project.hpp"

#include <algorithm>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/FieldAccess.hpp"
#include "TolvoCore/Models/Variable.hpp"

namespace tolvo {

namespace {

template <typename Member>
std::vector<PersistentModel*> membersOf(const std::vector<std::shared_ptr<Member>>& list) {
    std::vector<PersistentModel*> members;
    members.reserve(list.size());
    for (const auto& member : list) members.push_back(member.get());
    return members;
}

template <typename Member>
void addTo(std::vector<std::shared_ptr<Member>>& list, PersistentModel* member) {
    list.push_back(std::static_pointer_cast<Member>(member->shared_from_this()));
}

template <typename Member>
void removeFrom(std::vector<std::shared_ptr<Member>>& list, PersistentModel* member) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == member; });
    if (found != list.end()) list.erase(found);
}

} // namespace

const EntitySchema& Project::schemaMetadata() {
    static const EntitySchema schema{
        "Project",
        {
            {.name = "id",
             .kind = PropertyKind::uuid,
             .defaultValue = [] { return PropertyValue(Uuid::random()); },
             .get = &FieldAccess<Project, &BackingData::id>::get,
             .set = &FieldAccess<Project, &BackingData::id>::set},
            {.name = "name",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string(defaultName)); },
             .get = &FieldAccess<Project, &BackingData::name>::get,
             .set = &FieldAccess<Project, &BackingData::name>::set},
            {.name = "colorHex",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string(defaultColorHex)); },
             .get = &FieldAccess<Project, &BackingData::colorHex>::get,
             .set = &FieldAccess<Project, &BackingData::colorHex>::set},
            {.name = "icon",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string(defaultIcon)); },
             .get = &FieldAccess<Project, &BackingData::icon>::get,
             .set = &FieldAccess<Project, &BackingData::icon>::set},
            {.name = "timestamp",
             .kind = PropertyKind::dateTime,
             .defaultValue = [] { return PropertyValue(currentDateTime()); },
             .get = &FieldAccess<Project, &BackingData::timestamp>::get,
             .set = &FieldAccess<Project, &BackingData::timestamp>::set},
            {.name = "groups",
             .kind = PropertyKind::toMany,
             .relationship = Relationship{DeleteRule::cascade, 0, 0},
             .destination = &EnvironmentGroup::schemaMetadata,
             .members = [](const PersistentModel& r) { return membersOf(recordCast<Project>(r).groups_); },
             .addMember = [](PersistentModel& r, PersistentModel* m) { addTo(recordCast<Project>(r).groups_, m); },
             .removeMember = [](PersistentModel& r, PersistentModel* m) { removeFrom(recordCast<Project>(r).groups_, m); },
             .clearMembers = [](PersistentModel& r) { recordCast<Project>(r).groups_.clear(); }},
            {.name = "variables",
             .kind = PropertyKind::toMany,
             .relationship = Relationship{DeleteRule::cascade, 0, 0},
             .destination = &Variable::schemaMetadata,
             .members = [](const PersistentModel& r) { return membersOf(recordCast<Project>(r).variables_); },
             .addMember = [](PersistentModel& r, PersistentModel* m) { addTo(recordCast<Project>(r).variables_, m); },
             .removeMember = [](PersistentModel& r, PersistentModel* m) { removeFrom(recordCast<Project>(r).variables_, m); },
             .clearMembers = [](PersistentModel& r) { recordCast<Project>(r).variables_.clear(); }},
        },
        []() -> std::shared_ptr<PersistentModel> { return std::make_shared<Project>(Passkey{}); },
    };
    return schema;
}

std::shared_ptr<Project> Project::create(std::string name, std::string colorHex, std::string icon) {
    auto project = std::make_shared<Project>(Passkey{});
    project->writeDefaults();
    project->setId(Uuid::random());
    project->setName(std::move(name));
    project->setColorHex(std::move(colorHex));
    project->setIcon(std::move(icon));
    project->setTimestamp(currentDateTime());
    return project;
}

std::shared_ptr<Project> Project::rebuild(BackingData backingData) {
    auto project = std::make_shared<Project>(Passkey{});
    project->writeDefaults();
    project->data_ = std::move(backingData);
    return project;
}

Project::BackingData Project::createBackingData() {
    Project blank{Passkey{}};
    blank.writeDefaults();
    return blank.data_;
}

const Uuid& Project::id() const {
    access(Key::id);
    return data_.id;
}
void Project::setId(Uuid id) {
    mutate(Key::id, [&] { data_.id = id; });
}

const std::string& Project::name() const {
    access(Key::name);
    return data_.name;
}
void Project::setName(std::string name) {
    mutate(Key::name, [&] { data_.name = std::move(name); });
}

const std::string& Project::colorHex() const {
    access(Key::colorHex);
    return data_.colorHex;
}
void Project::setColorHex(std::string colorHex) {
    mutate(Key::colorHex, [&] { data_.colorHex = std::move(colorHex); });
}

const std::string& Project::icon() const {
    access(Key::icon);
    return data_.icon;
}
void Project::setIcon(std::string icon) {
    mutate(Key::icon, [&] { data_.icon = std::move(icon); });
}

DateTime Project::timestamp() const {
    access(Key::timestamp);
    return data_.timestamp;
}
void Project::setTimestamp(DateTime timestamp) {
    mutate(Key::timestamp, [&] { data_.timestamp = timestamp; });
}

std::vector<std::shared_ptr<EnvironmentGroup>> Project::groups() const {
    access(Key::groups);
    return groups_;
}
void Project::setGroups(const std::vector<std::shared_ptr<EnvironmentGroup>>& groups) {
    std::vector<PersistentModel*> members;
    for (const auto& group : groups) members.push_back(group.get());
    replaceMembers(Key::groups, members);
}

std::vector<std::shared_ptr<Variable>> Project::variables() const {
    access(Key::variables);
    return variables_;
}
std::size_t Project::variableCount() const {
    access(Key::variables);
    return variables_.size();
}
void Project::setVariables(const std::vector<std::shared_ptr<Variable>>& variables) {
    std::vector<PersistentModel*> members;
    for (const auto& variable : variables) members.push_back(variable.get());
    replaceMembers(Key::variables, members);
}

std::vector<std::shared_ptr<Variable>> Project::variables(const Uuid& environmentID) const {
    access(Key::variables);
    // Same test as Variable::appliesTo, with the id's text made once for the whole list.
    const std::string idText = environmentID.uuidString();
    std::vector<std::shared_ptr<Variable>> result;
    for (const auto& variable : variables_)
        if (variable->environmentIDs().find(idText) != std::string::npos) result.push_back(variable);
    return result;
}

} // namespace tolvo
