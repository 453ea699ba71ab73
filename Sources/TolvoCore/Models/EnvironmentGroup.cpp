#include "TolvoCore/Models/EnvironmentGroup.hpp"

#include "TolvoCore/Models/FieldAccess.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace {

struct IconRule {
    std::array<std::string_view, 2> fragments; // an empty fragment matches nothing
    std::array<std::string_view, 3> icons;
};

// The first rule with a fragment inside the lower-cased name wins; the order matters ("qa-prod" is
// a production name).
constexpr std::array<IconRule, 4> kIconRules{{
    {{"dev", ""}, {"hammer.fill", "wrench.fill", "terminal.fill"}},
    {{"prod", ""}, {"shippingbox.fill", "checkmark.seal.fill", "server.rack"}},
    {{"test", "qa"}, {"testtube.2", "checkmark.circle.fill", "sparkles"}},
    {{"stage", "preview"}, {"eye.fill", "binoculars.fill", "play.fill"}},
}};
constexpr std::array<std::string_view, 3> kFallbackIcons{"folder.fill", "doc.fill", "tray.fill"};

std::array<std::string, 3> toStrings(const std::array<std::string_view, 3>& icons) {
    return {std::string(icons[0]), std::string(icons[1]), std::string(icons[2])};
}

} // namespace

const EntitySchema& EnvironmentGroup::schemaMetadata() {
    static const EntitySchema schema{
        "EnvironmentGroup",
        {
            {.name = "id",
             .kind = PropertyKind::uuid,
             .defaultValue = [] { return PropertyValue(Uuid::random()); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::id>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::id>::set},
            {.name = "name",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string(defaultName)); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::name>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::name>::set},
            {.name = "icon",
             .kind = PropertyKind::text,
             .defaultValue = [] { return PropertyValue(std::string(defaultIcon)); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::icon>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::icon>::set},
            {.name = "order",
             .kind = PropertyKind::integer,
             .defaultValue = [] { return PropertyValue(std::int64_t{0}); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::order>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::order>::set},
            {.name = "timestamp",
             .kind = PropertyKind::dateTime,
             .defaultValue = [] { return PropertyValue(currentDateTime()); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::timestamp>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::timestamp>::set},
            {.name = "isDefault",
             .kind = PropertyKind::boolean,
             .defaultValue = [] { return PropertyValue(false); },
             .get = &FieldAccess<EnvironmentGroup, &BackingData::isDefault>::get,
             .set = &FieldAccess<EnvironmentGroup, &BackingData::isDefault>::set},
            {.name = "project",
             .kind = PropertyKind::toOne,
             .destination = &Project::schemaMetadata,
             .target = [](const PersistentModel& r) -> PersistentModel* {
                 return recordCast<EnvironmentGroup>(r).project_.lock().get();
             },
             .setTarget =
                 [](PersistentModel& r, PersistentModel* target) {
                     auto& group = recordCast<EnvironmentGroup>(r);
                     if (target == nullptr)
                         group.project_.reset();
                     else
                         group.project_ = std::static_pointer_cast<Project>(target->shared_from_this());
                 }},
        },
        []() -> std::shared_ptr<PersistentModel> { return std::make_shared<EnvironmentGroup>(Passkey{}); },
    };
    return schema;
}

std::shared_ptr<EnvironmentGroup> EnvironmentGroup::create(std::string name, std::string icon, std::int64_t order,
                                                           bool isDefault) {
    auto group = std::make_shared<EnvironmentGroup>(Passkey{});
    group->writeDefaults();
    group->setId(Uuid::random());
    group->setName(std::move(name));
    group->setIcon(std::move(icon));
    group->setOrder(order);
    group->setIsDefault(isDefault);
    group->setTimestamp(currentDateTime());
    return group;
}

std::shared_ptr<EnvironmentGroup> EnvironmentGroup::rebuild(BackingData backingData) {
    auto group = std::make_shared<EnvironmentGroup>(Passkey{});
    group->writeDefaults();
    group->data_ = std::move(backingData);
    return group;
}

EnvironmentGroup::BackingData EnvironmentGroup::createBackingData() {
    EnvironmentGroup blank{Passkey{}};
    blank.writeDefaults();
    return blank.data_;
}

void EnvironmentGroup::createDefaults(const std::shared_ptr<Project>& project, ModelContext* /*context*/) {
    for (std::size_t position = 0; position < defaultEnvironments.size(); ++position) {
        const auto& entry = defaultEnvironments[position];
        auto group = create(std::string(entry.name), std::string(entry.icon), static_cast<std::int64_t>(position), true);
        group->setProject(project);
    }
}

std::array<std::string, 3> EnvironmentGroup::suggestIcons(std::string_view name) {
    const std::string lowered = text::lowercased(name);
    for (const auto& rule : kIconRules)
        for (const auto fragment : rule.fragments)
            if (!fragment.empty() && lowered.find(fragment) != std::string::npos) return toStrings(rule.icons);
    return toStrings(kFallbackIcons);
}

const Uuid& EnvironmentGroup::id() const {
    access(Key::id);
    return data_.id;
}
void EnvironmentGroup::setId(Uuid id) {
    mutate(Key::id, [&] { data_.id = id; });
}

const std::string& EnvironmentGroup::name() const {
    access(Key::name);
    return data_.name;
}
void EnvironmentGroup::setName(std::string name) {
    mutate(Key::name, [&] { data_.name = std::move(name); });
}

const std::string& EnvironmentGroup::icon() const {
    access(Key::icon);
    return data_.icon;
}
void EnvironmentGroup::setIcon(std::string icon) {
    mutate(Key::icon, [&] { data_.icon = std::move(icon); });
}

std::int64_t EnvironmentGroup::order() const {
    access(Key::order);
    return data_.order;
}
void EnvironmentGroup::setOrder(std::int64_t order) {
    mutate(Key::order, [&] { data_.order = order; });
}

DateTime EnvironmentGroup::timestamp() const {
    access(Key::timestamp);
    return data_.timestamp;
}
void EnvironmentGroup::setTimestamp(DateTime timestamp) {
    mutate(Key::timestamp, [&] { data_.timestamp = timestamp; });
}

bool EnvironmentGroup::isDefault() const {
    access(Key::isDefault);
    return data_.isDefault;
}
void EnvironmentGroup::setIsDefault(bool isDefault) {
    mutate(Key::isDefault, [&] { data_.isDefault = isDefault; });
}

std::shared_ptr<Project> EnvironmentGroup::project() const {
    access(Key::project);
    return project_.lock();
}
void EnvironmentGroup::setProject(const std::shared_ptr<Project>& project) { link(Key::project, project.get()); }

} // namespace tolvo
