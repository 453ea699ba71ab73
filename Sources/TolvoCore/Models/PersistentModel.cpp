#include "TolvoCore/Models/PersistentModel.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo {

namespace {

bool fitsKind(PropertyKind kind, const PropertyValue& value) {
    switch (kind) {
    case PropertyKind::uuid: return std::holds_alternative<Uuid>(value);
    case PropertyKind::text: return std::holds_alternative<std::string>(value);
    case PropertyKind::optionalText:
        return std::holds_alternative<std::string>(value) || std::holds_alternative<std::monostate>(value);
    case PropertyKind::boolean: return std::holds_alternative<bool>(value);
    case PropertyKind::integer: return std::holds_alternative<std::int64_t>(value);
    case PropertyKind::dateTime: return std::holds_alternative<DateTime>(value);
    case PropertyKind::toOne:
    case PropertyKind::toMany: return false;
    }
    return false;
}

std::size_t attributeIndex(const EntitySchema& schema, std::string_view name) {
    const auto index = schema.indexOf(name);
    if (!index || !schema[*index].isAttribute())
        throw std::invalid_argument(std::string(schema.name) + " has no attribute named " + std::string(name));
    return *index;
}

} // namespace

PersistentModel::~PersistentModel() = default;

bool PersistentModel::hasChanges() const {
    return state_ == ModelState::inserted || (state_ == ModelState::deleted && context_ != nullptr) || changedProperties_ != 0;
}

PropertyValue PersistentModel::valueForKey(std::string_view property) const {
    const auto& schema = entity();
    const auto index = attributeIndex(schema, property);
    access(index);
    return schema[index].get(*this);
}

void PersistentModel::setValueForKey(std::string_view property, PropertyValue newValue) {
    const auto& schema = entity();
    const auto index = attributeIndex(schema, property);
    if (!fitsKind(schema[index].kind, newValue))
        throw std::invalid_argument("a value of the wrong type for " + std::string(schema.name) + "." + std::string(property));
    mutate(index, [&] { schema[index].set(*this, std::move(newValue)); });
}

void PersistentModel::writeDefaults() {
    for (const auto& property : entity().properties)
        if (property.defaultValue != nullptr && property.isAttribute()) property.set(*this, property.defaultValue());
}

void PersistentModel::takeSnapshotIfNeeded() {
    if (saved_ || context_ == nullptr || state_ != ModelState::persisted) return;
    const auto& schema = entity();
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->values.resize(schema.properties.size());
    snapshot->targets.resize(schema.properties.size());
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        if (property.isAttribute())
            snapshot->values[i] = property.get(*this);
        else if (property.isToOne())
            if (auto* target = property.target(*this)) snapshot->targets[i] = target->weak_from_this();
    }
    saved_ = std::move(snapshot);
}

void PersistentModel::willChange(std::size_t) { takeSnapshotIfNeeded(); }

void PersistentModel::loadList(std::size_t property) const {
    if ((unloadedLists_ & (std::uint64_t{1} << property)) == 0) return;
    if (context_ == nullptr) return;
    context_->loadList(const_cast<PersistentModel&>(*this), property);
}

void PersistentModel::recordChange(std::size_t property) {
    if (context_ == nullptr || state_ != ModelState::persisted) return;
    changedProperties_ |= std::uint64_t{1} << property;
    context_->noteChanged(*this);
}

void PersistentModel::didChange(std::size_t property) {
    recordChange(property);
    announce(property);
}

void PersistentModel::announce(std::size_t property) {
    if (context_ != nullptr) context_->noteTouched(*this);
    registrar_.didMutate(property);
}

void PersistentModel::relink(PersistentModel& child, std::size_t toOne, PersistentModel* target, Notifications& notifications) {
    const auto& schema = child.entity();
    const auto& property = schema[toOne];
    PersistentModel* old = property.target(child);
    if (old == target) return;
    const auto paired = schema.pairedProperty(toOne);
    if (old != nullptr && paired) {
        old->entity()[*paired].removeMember(*old, &child);
        notifications.emplace_back(old->shared_from_this(), *paired);
    }
    property.setTarget(child, target);
    if (target != nullptr && paired) {
        target->entity()[*paired].addMember(*target, &child);
        notifications.emplace_back(target->shared_from_this(), *paired);
    }
}

void PersistentModel::fire(Notifications& notifications) {
    auto pending = std::move(notifications);
    notifications.clear();
    for (auto& [record, property] : pending) record->announce(property);
}

void PersistentModel::link(std::size_t toOneProperty, PersistentModel* target) {
    const auto& property = entity()[toOneProperty];
    if (state_ == ModelState::deleted) throw std::logic_error("A deleted record cannot be linked.");
    if (target != nullptr) {
        if (&target->entity() != &property.destination())
            throw std::logic_error("A link of " + std::string(entity().name) + " cannot point at a " +
                                   std::string(target->entity().name) + ".");
        if (target->state_ == ModelState::deleted) throw std::logic_error("A record cannot be linked to a deleted record.");
        if (context_ != nullptr && target->context_ != nullptr && context_ != target->context_)
            throw std::logic_error("Records of two different stores cannot be linked.");
    }

    // The list that gains a member is read whole first, so it keeps the order a full read gives.
    if (target != nullptr)
        if (const auto paired = entity().pairedProperty(toOneProperty)) target->loadList(*paired);
    Notifications notifications;
    willChange(toOneProperty);
    relink(*this, toOneProperty, target, notifications);
    recordChange(toOneProperty);
    // Insert by link: the detached end joins the other end's context, with whatever hangs on it.
    if (target != nullptr) {
        if (context_ == nullptr && target->context_ != nullptr)
            target->context_->insert(shared_from_this());
        else if (context_ != nullptr && target->context_ == nullptr)
            context_->insert(target->shared_from_this());
    }
    notifications.emplace_back(shared_from_this(), toOneProperty);
    fire(notifications);
}

void PersistentModel::replaceMembers(std::size_t toManyProperty, const std::vector<PersistentModel*>& members) {
    const auto& schema = entity();
    const auto& property = schema[toManyProperty];
    if (state_ == ModelState::deleted) throw std::logic_error("A deleted record cannot be linked.");
    const auto paired = schema.pairedProperty(toManyProperty);
    if (!paired) throw std::logic_error("A list without a paired link cannot be written.");
    for (auto* member : members)
        if (member == nullptr || &member->entity() != &property.destination())
            throw std::logic_error("The list of " + std::string(schema.name) + "." + std::string(property.name) +
                                   " takes only records of its type.");

    loadList(toManyProperty);
    const std::unordered_set<PersistentModel*> wanted(members.begin(), members.end());
    std::vector<std::shared_ptr<PersistentModel>> leaving;
    for (auto* member : property.members(*this))
        if (!wanted.contains(member)) leaving.push_back(member->shared_from_this());
    for (auto& member : leaving) member->link(*paired, nullptr);
    for (auto* member : members)
        if (property.destination()[*paired].target(*member) != this) member->link(*paired, this);
    announce(toManyProperty);
}

} // namespace tolvo
