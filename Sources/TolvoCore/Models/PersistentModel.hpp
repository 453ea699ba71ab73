#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "TolvoCore/Models/Observation.hpp"
#include "TolvoCore/Models/Schema.hpp"

namespace tolvo {

class ModelContext;

// Where a record stands with respect to the store.
enum class ModelState : std::uint8_t {
    detached,  // created in code, not in any context (or dropped by a rollback)
    inserted,  // in a context, not saved yet
    persisted, // in a context and in the store
    deleted,   // deleted: pending until the context saves, then gone (no context any more)
};

// The machinery shared by the persistent records: the observation registrar, the link to the
// context that owns the record, and the bookkeeping that lets the context save only what changed
// and roll back to the last saved values.
//
// Records are always owned through std::shared_ptr (their factories return one). Equality of
// records is identity: the context keeps one object per stored row, so compare the pointers.
class PersistentModel : public std::enable_shared_from_this<PersistentModel> {
public:
    virtual ~PersistentModel();
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;

    // The schema description of the record's type.
    virtual const EntitySchema& entity() const = 0;

    // The context that holds the record; none while detached and once a deletion is saved.
    ModelContext* modelContext() const { return context_; }
    ModelState state() const { return state_; }
    bool isDeleted() const { return state_ == ModelState::deleted; }
    // Inserted, deleted or changed since the last save.
    bool hasChanges() const;
    // The store's key of the record's row; 0 until the record is first saved.
    std::int64_t storeKey() const { return rowid_; }

    // Key-path access to an attribute by its property name, observed and notifying like the
    // typed accessors. Throws std::invalid_argument for an unknown name or a link.
    PropertyValue valueForKey(std::string_view property) const;
    void setValueForKey(std::string_view property, PropertyValue newValue);

    ObservationRegistrar& observationRegistrar() const { return registrar_; }

protected:
    PersistentModel() = default;

    // A read of a property: registers the running observations as its readers. A list whose
    // members the context has not read from the file yet is read first.
    void access(std::size_t property) const {
        if (unloadedLists_ != 0) loadList(property);
        registrar_.access(property);
    }

    // A tracked write: runs `write` on the backing storage, records the change for the next save
    // and notifies the property's observers, also when the value is equal.
    template <typename Write>
    void mutate(std::size_t property, Write&& write) {
        willChange(property);
        std::forward<Write>(write)();
        didChange(property);
    }

    // A tracked write of a to-one link. Keeps the paired list of the old and the new target in
    // step, and brings a detached record into the context of the other end (insert by link).
    void link(std::size_t toOneProperty, PersistentModel* target);
    // A tracked write of a whole to-many list (duplicates fold); members that leave lose their link.
    void replaceMembers(std::size_t toManyProperty, const std::vector<PersistentModel*>& members);

    // Writes the declared defaults into the backing storage, in declaration order, without
    // observation: nothing can observe a record that is still being created.
    void writeDefaults();

private:
    friend class ModelContext;

    struct Snapshot {
        std::vector<PropertyValue> values;                   // attributes, by property index
        std::vector<std::weak_ptr<PersistentModel>> targets; // to-one links, by property index
    };

    using Notifications = std::vector<std::pair<std::shared_ptr<PersistentModel>, std::size_t>>;

    // Moves `child`'s to-one link to `target`, keeping the paired lists in step; untracked. The
    // properties whose observers must hear of it are added to `notifications`.
    static void relink(PersistentModel& child, std::size_t toOne, PersistentModel* target, Notifications& notifications);
    static void fire(Notifications& notifications);

    void willChange(std::size_t property);
    void didChange(std::size_t property);
    // Tells the property's observers, and the context's journal, that the property changed.
    void announce(std::size_t property);
    // Marks a property as changed since the last save (for a stored record).
    void recordChange(std::size_t property);
    void takeSnapshotIfNeeded();
    void loadList(std::size_t property) const;

    mutable ObservationRegistrar registrar_;
    ModelContext* context_ = nullptr;
    std::int64_t rowid_ = 0;
    ModelState state_ = ModelState::detached;
    bool inChangedList_ = false;
    std::uint64_t changedProperties_ = 0;
    std::uint64_t unloadedLists_ = 0; // lists whose members are still only in the file
    std::unique_ptr<Snapshot> saved_; // the last saved values, kept from the first change on
};

// Typed access to a record's storage for the accessor tables; keeps the casts in one place.
template <typename Record>
Record& recordCast(PersistentModel& record) {
    return static_cast<Record&>(record);
}
template <typename Record>
const Record& recordCast(const PersistentModel& record) {
    return static_cast<const Record&>(record);
}

} // namespace tolvo
