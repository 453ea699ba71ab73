#include "TolvoCore/Models/Variable.hpp"

#include <algorithm>
#include <vector>

#include "TolvoCore/Models/FieldAccess.hpp"
#include "TolvoCore/Models/Project.hpp"

namespace tolvo {

const EntitySchema& Variable::schemaMetadata() {
    static const EntitySchema schema{
        "Variable",
        {
            {.name = "id",
             .kind = PropertyKind::uuid,
             .defaultValue = [] { return PropertyValue(Uuid::random()); },
             .get = &FieldAccess<Variable, &BackingData::id>::get,
             .set = &FieldAccess<Variable, &BackingData::id>::set},
            {.name = "key",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string()); },
             .get = &FieldAccess<Variable, &BackingData::key>::get,
             .set = &FieldAccess<Variable, &BackingData::key>::set},
            {.name = "value",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string()); },
             .get = &FieldAccess<Variable, &BackingData::value>::get,
             .set = &FieldAccess<Variable, &BackingData::value>::set},
            {.name = "isSecret",
             .kind = PropertyKind::boolean,
             .defaultValue = [] { return PropertyValue(false); },
             .get = &FieldAccess<Variable, &BackingData::isSecret>::get,
             .set = &FieldAccess<Variable, &BackingData::isSecret>::set,
             .hidesText = true},
            {.name = "notes",
             .kind = PropertyKind::optionalText,
             .get = &FieldAccess<Variable, &BackingData::notes>::get,
             .set = &FieldAccess<Variable, &BackingData::notes>::set},
            {.name = "order",
             .kind = PropertyKind::integer,
             .defaultValue = [] { return PropertyValue(std::int64_t{0}); },
             .get = &FieldAccess<Variable, &BackingData::order>::get,
             .set = &FieldAccess<Variable, &BackingData::order>::set},
            {.name = "timestamp",
             .kind = PropertyKind::dateTime,
             .defaultValue = [] { return PropertyValue(currentDateTime()); },
             .get = &FieldAccess<Variable, &BackingData::timestamp>::get,
             .set = &FieldAccess<Variable, &BackingData::timestamp>::set},
            {.name = "environmentIDs",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string()); },
             .get = &FieldAccess<Variable, &BackingData::environmentIDs>::get,
             .set = &FieldAccess<Variable, &BackingData::environmentIDs>::set},
            {.name = "projectID",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string()); },
             .get = &FieldAccess<Variable, &BackingData::projectID>::get,
             .set = &FieldAccess<Variable, &BackingData::projectID>::set,
             .indexed = true},
            {.name = "project",
             .kind = PropertyKind::toOne,
             .destination = &Project::schemaMetadata,
             .target = [](const PersistentModel& r) -> PersistentModel* { return recordCast<Variable>(r).project_.lock().get(); },
             .setTarget =
                 [](PersistentModel& r, PersistentModel* target) {
                     auto& variable = recordCast<Variable>(r);
                     if (target == nullptr)
                         variable.project_.reset();
                     else
                         variable.project_ = std::static_pointer_cast<Project>(target->shared_from_this());
                 }},
        },
        []() -> std::shared_ptr<PersistentModel> { return std::make_shared<Variable>(Passkey{}); },
        // A get names one key of one project.
        {{Key::project, Key::key}},
    };
    return schema;
}

std::string Variable::encodeEnvironmentSet(const std::set<Uuid>& environmentIDs) {
    std::vector<std::string> texts;
    texts.reserve(environmentIDs.size());
    for (const auto& id : environmentIDs) texts.push_back(id.uuidString());
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined.push_back(',');
        joined += text;
    }
    return joined;
}

std::shared_ptr<Variable> Variable::create(std::string key, std::string value, bool isSecret, std::optional<std::string> notes,
                                           std::int64_t order, const std::set<Uuid>& environmentIDs,
                                           std::optional<Uuid> projectID, std::optional<Uuid> id) {
    auto variable = std::make_shared<Variable>(Passkey{});
    // Every stored attribute is given here, so the declared defaults (a fresh id among them) are not
    // made first only to be replaced, and the writes go straight to the storage: nothing can observe
    // a record that is still being created. An import makes a hundred thousand of these at once.
    variable->data_ = BackingData{.id = id ? *id : Uuid::random(),
                                  .key = std::move(key),
                                  .value = isSecret ? std::string(securedPlaceholder) : std::move(value),
                                  .isSecret = isSecret,
                                  .notes = std::move(notes),
                                  .order = order,
                                  .timestamp = currentDateTime(),
                                  .environmentIDs = encodeEnvironmentSet(environmentIDs),
                                  .projectID = projectID ? projectID->uuidString() : std::string()};
    return variable;
}

std::shared_ptr<Variable> Variable::rebuild(BackingData backingData) {
    auto variable = std::make_shared<Variable>(Passkey{});
    variable->writeDefaults();
    variable->data_ = std::move(backingData);
    return variable;
}

Variable::BackingData Variable::createBackingData() {
    Variable blank{Passkey{}};
    blank.writeDefaults();
    return blank.data_;
}

const Uuid& Variable::id() const {
    access(Key::id);
    return data_.id;
}
void Variable::setId(Uuid id) {
    mutate(Key::id, [&] { data_.id = id; });
}

const std::string& Variable::key() const {
    access(Key::key);
    return data_.key;
}
void Variable::setKey(std::string key) {
    mutate(Key::key, [&] { data_.key = std::move(key); });
}

const std::string& Variable::value() const {
    access(Key::value);
    return data_.value;
}
void Variable::setValue(std::string value) {
    mutate(Key::value, [&] { data_.value = std::move(value); });
}

bool Variable::isSecret() const {
    access(Key::isSecret);
    return data_.isSecret;
}
void Variable::setIsSecret(bool isSecret) {
    mutate(Key::isSecret, [&] { data_.isSecret = isSecret; });
}

const std::optional<std::string>& Variable::notes() const {
    access(Key::notes);
    return data_.notes;
}
void Variable::setNotes(std::optional<std::string> notes) {
    mutate(Key::notes, [&] { data_.notes = std::move(notes); });
}

std::int64_t Variable::order() const {
    access(Key::order);
    return data_.order;
}
void Variable::setOrder(std::int64_t order) {
    mutate(Key::order, [&] { data_.order = order; });
}

DateTime Variable::timestamp() const {
    access(Key::timestamp);
    return data_.timestamp;
}
void Variable::setTimestamp(DateTime timestamp) {
    mutate(Key::timestamp, [&] { data_.timestamp = timestamp; });
}

const std::string& Variable::environmentIDs() const {
    access(Key::environmentIDs);
    return data_.environmentIDs;
}
void Variable::setEnvironmentIDs(std::string environmentIDs) {
    mutate(Key::environmentIDs, [&] { data_.environmentIDs = std::move(environmentIDs); });
}

const std::string& Variable::projectID() const {
    access(Key::projectID);
    return data_.projectID;
}
void Variable::setProjectID(std::string projectID) {
    mutate(Key::projectID, [&] { data_.projectID = std::move(projectID); });
}

std::shared_ptr<Project> Variable::project() const {
    access(Key::project);
    return project_.lock();
}
void Variable::setProject(const std::shared_ptr<Project>& project) { link(Key::project, project.get()); }

bool Variable::environmentSetHolds(std::string_view environmentIDs, std::string_view environmentIDText) {
    return environmentIDs.find(environmentIDText) != std::string_view::npos;
}

bool Variable::environmentSetIsShared(std::string_view environmentIDs) {
    return environmentIDs.find(',') != std::string_view::npos;
}

bool Variable::appliesTo(const Uuid& environmentID) const {
    return environmentSetHolds(environmentIDs(), environmentID.uuidString());
}

std::set<Uuid> Variable::environments() const {
    const std::string& text = environmentIDs();
    if (cachedEnvironments_ && cachedEnvironmentIDs_ && *cachedEnvironmentIDs_ == text) return *cachedEnvironments_;
    if (text.empty()) return {};

    std::set<Uuid> parsed;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            if (auto id = Uuid::parse(std::string_view(text).substr(start, comma - start))) parsed.insert(*id);
        start = comma + 1;
    }
    cachedEnvironments_ = parsed;
    cachedEnvironmentIDs_ = text;
    return parsed;
}

bool Variable::namesEnvironment(const Uuid& id) const {
    const std::string& text = environmentIDs();
    if (text.empty()) return false;
    if (!cachedEnvironments_ || cachedEnvironmentIDs_ != text) environments(); // parses and keeps the set
    return cachedEnvironments_->contains(id);
}

void Variable::setEnvironments(const std::set<Uuid>& environmentIDs) {
    if (environmentIDs.empty()) return;
    setEnvironmentIDs(encodeEnvironmentSet(environmentIDs));
    cachedEnvironments_ = environmentIDs;
    cachedEnvironmentIDs_ = data_.environmentIDs;
}

bool Variable::isShared() const { return environmentSetIsShared(environmentIDs()); }

std::optional<Uuid> Variable::projectUUID() const {
    const std::string& text = projectID();
    if (text.empty()) return std::nullopt;
    return Uuid::parse(text);
}

void Variable::setProjectID(const Uuid& projectID) { setProjectID(projectID.uuidString()); }

} // namespace tolvo
