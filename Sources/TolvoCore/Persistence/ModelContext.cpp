#include "TolvoCore/Persistence/ModelContext.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "TolvoCore/Persistence/StoreTables.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo {

namespace {

constexpr std::uint64_t bit(std::size_t property) { return std::uint64_t{1} << property; }

// How many entries of the change log every save keeps: enough for a reader that missed a few
// thousand writes to catch up row by row; one further behind reads every row anyway.
constexpr std::int64_t changeLogLength = 50'000;

PersistenceError readError(const platform::SqliteError& error) {
    return PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::readFailed,
                            error.what());
}

} // namespace

ModelContext::ModelContext(ModelContainer& container, detail::StoreTables& tables, const Schema& schema, bool loadListsOnDemand)
    : container_(container), tables_(tables) {
    for (const auto* entity : schema.entities) {
        EntityRecords records;
        records.schema = entity;
        entities_.push_back(std::move(records));
    }
    if (loadListsOnDemand) {
        // A type is loaded on demand when exactly one of its links belongs to a list, and the owner
        // at the other end is loaded at opening (it belongs to no list itself).
        std::vector<std::optional<std::size_t>> ownerLinks(entities_.size());
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            const auto& entitySchema = *entities_[e].schema;
            std::vector<std::size_t> owned;
            for (std::size_t i = 0; i < entitySchema.properties.size(); ++i)
                if (entitySchema[i].isToOne() && entitySchema.pairedProperty(i)) owned.push_back(i);
            if (owned.size() == 1) ownerLinks[e] = owned.front();
        }
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            if (!ownerLinks[e]) continue;
            auto& records = entities_[e];
            const std::size_t owner = entityIndex((*records.schema)[*ownerLinks[e]].destination());
            if (ownerLinks[owner]) continue;
            records.onDemand = true;
            records.allLoaded = false;
            records.ownerLink = *ownerLinks[e];
            records.ownerEntity = owner;
            records.ownerList = *records.schema->pairedProperty(*ownerLinks[e]);
        }
    }
    load(true);
}

std::uint64_t ModelContext::unloadedListsOf(std::size_t entity) const {
    std::uint64_t lists = 0;
    for (const auto& records : entities_)
        if (records.onDemand && !records.allLoaded && records.ownerEntity == entity) lists |= bit(records.ownerList);
    return lists;
}

std::size_t ModelContext::entityIndex(const EntitySchema& entity) const {
    for (std::size_t i = 0; i < entities_.size(); ++i)
        if (entities_[i].schema == &entity) return i;
    throw std::logic_error("The store has no record type " + std::string(entity.name) + ".");
}

ModelContext::EntityRecords& ModelContext::recordsOf(const PersistentModel& record) {
    return entities_[entityIndex(record.entity())];
}

void ModelContext::forEachLive(const EntitySchema& entity,
                               const std::function<void(const std::shared_ptr<PersistentModel>&)>& visit) const {
    const std::size_t index = entityIndex(entity);
    // Reading rows in is no change of what the context holds: a fetch of a type loaded on demand
    // sees every row, as if all had been read at opening.
    if (!entities_[index].allLoaded) const_cast<ModelContext*>(this)->loadAll(index);
    forEachInMemory(index, visit);
}

void ModelContext::forEachInMemory(std::size_t entity,
                                   const std::function<void(const std::shared_ptr<PersistentModel>&)>& visit) const {
    const auto& records = entities_[entity];
    for (const auto& [key, record] : records.stored)
        if (record->state_ == ModelState::persisted) visit(record);
    for (const auto& record : records.inserted) visit(record);
}

bool ModelContext::hasChanges() const {
    if (!changed_.empty()) return true;
    return std::any_of(entities_.begin(), entities_.end(),
                       [](const EntityRecords& r) { return !r.inserted.empty() || !r.deleted.empty(); });
}

void ModelContext::noteChanged(PersistentModel& record) {
    if (record.inChangedList_) return;
    record.inChangedList_ = true;
    changed_.push_back(record.shared_from_this());
}

// A bounded journal: a reader that falls further behind than it reaches rebuilds what it keeps. Only
// the older half goes when it is full, so a reader that looked a moment ago (before an import of a
// thousand variables, say) never loses its place just because the journal happened to fill up.
constexpr std::size_t journalLength = 2 * ModelContext::touchedReach;

void ModelContext::noteTouched(PersistentModel& record) {
    if (journal_.size() >= journalLength) {
        const std::size_t dropped = journal_.size() - touchedReach;
        journal_.erase(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(dropped));
        journalStart_ += dropped;
    }
    journal_.push_back(record.weak_from_this());
}

bool ModelContext::touchedSince(std::uint64_t count, const std::function<void(PersistentModel&)>& visit) const {
    if (count < journalStart_ || count > changeCount()) return false;
    for (std::size_t i = static_cast<std::size_t>(count - journalStart_); i < journal_.size(); ++i)
        if (const auto record = journal_[i].lock()) visit(*record);
    return true;
}

// MARK: insert and delete

void ModelContext::insert(const std::shared_ptr<PersistentModel>& record) {
    if (!record) return;
    if (record->state_ == ModelState::deleted) throw std::logic_error("A deleted record cannot be inserted again.");
    if (record->context_ == this) return;
    if (record->context_ != nullptr) throw std::logic_error("The record belongs to another store.");
    auto& records = recordsOf(*record);
    record->context_ = this;
    record->state_ = ModelState::inserted;
    record->rowid_ = 0;
    record->changedProperties_ = 0;
    records.inserted.push_back(record);

    const auto& schema = record->entity();
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        if (property.isToOne()) {
            if (auto* target = property.target(*record); target != nullptr && target->context_ != this)
                insert(target->shared_from_this());
        } else if (property.isToMany()) {
            for (auto* member : property.members(*record))
                if (member->context_ != this) insert(member->shared_from_this());
        }
    }
}

void ModelContext::remove(const std::shared_ptr<PersistentModel>& record) {
    if (!record || record->context_ == nullptr || record->state_ == ModelState::deleted) return;
    if (record->context_ != this) throw std::logic_error("The record belongs to another store.");
    Notifications notifications;
    deleteRecord(*record, notifications);
    PersistentModel::fire(notifications);
}

void ModelContext::dropInserted(PersistentModel& record) {
    auto& inserted = recordsOf(record).inserted;
    std::erase_if(inserted, [&](const auto& r) { return r.get() == &record; });
}

void ModelContext::unlinkAll(PersistentModel& record, Notifications& notifications,
                             const std::function<void(PersistentModel& member, const PropertyMetadata& list,
                                                      std::optional<std::size_t> paired)>& onListMember) {
    auto keepAlive = record.shared_from_this();
    const auto& schema = record.entity();
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        if (property.isToMany()) {
            std::vector<std::shared_ptr<PersistentModel>> members;
            for (auto* member : property.members(record)) members.push_back(member->shared_from_this());
            if (members.empty()) continue;
            // The whole list goes at once: one member at a time would be quadratic for large lists.
            property.clearMembers(record);
            notifications.emplace_back(keepAlive, i);
            const auto paired = schema.pairedProperty(i);
            for (auto& member : members) {
                member->takeSnapshotIfNeeded();
                if (paired) {
                    member->entity()[*paired].setTarget(*member, nullptr);
                    notifications.emplace_back(member, *paired);
                }
                onListMember(*member, property, paired);
            }
        } else if (property.isToOne()) {
            if (auto* target = property.target(record)) {
                if (const auto paired = schema.pairedProperty(i)) {
                    target->entity()[*paired].removeMember(*target, &record);
                    notifications.emplace_back(target->shared_from_this(), *paired);
                }
                property.setTarget(record, nullptr);
                notifications.emplace_back(keepAlive, i);
            }
        }
    }
}

void ModelContext::deleteRecord(PersistentModel& record, Notifications& notifications) {
    auto keepAlive = record.shared_from_this();
    // The delete rules apply to every member, so every list is read first.
    for (std::size_t i = 0; record.unloadedLists_ != 0 && i < record.entity().properties.size(); ++i) loadList(record, i);
    record.takeSnapshotIfNeeded();
    unlinkAll(record, notifications, [&](PersistentModel& member, const PropertyMetadata& list, auto paired) {
        if (list.deleteRule() == DeleteRule::cascade) {
            if (member.context_ == this && member.state_ != ModelState::deleted) deleteRecord(member, notifications);
        } else if (paired) {
            member.recordChange(*paired);
        }
    });

    if (record.state_ == ModelState::inserted) {
        // Never saved: it simply leaves the context.
        dropInserted(record);
        release(record, ModelState::deleted);
        return;
    }
    record.state_ = ModelState::deleted;
    recordsOf(record).deleted.push_back(keepAlive);
}

// MARK: save and rollback

ModelContext::WriteTransaction::WriteTransaction(ModelContext& context) : context_(context) {
    if (context.writeTransactionOpen_) throw std::logic_error("A write transaction is already open.");
    try {
        context.tables_.begin();
    } catch (const platform::SqliteError& error) {
        throw PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::saveFailed,
                               error.what());
    }
    context.writeTransactionOpen_ = true;
    try {
        context.refreshIfChangedExternally();
    } catch (...) {
        context.endWriteTransaction();
        throw;
    }
}

ModelContext::WriteTransaction::~WriteTransaction() { context_.endWriteTransaction(); }

void ModelContext::endWriteTransaction() noexcept {
    if (!writeTransactionOpen_) return;
    writeTransactionOpen_ = false;
    tables_.rollback();
}

void ModelContext::save() {
    if (!hasChanges()) {
        endWriteTransaction();
        return;
    }

    std::unordered_map<const PersistentModel*, std::int64_t> newKeys;
    const detail::StoreTables::KeyOf keyOf = [&](const PersistentModel& target) -> std::int64_t {
        if (target.rowid_ != 0) return target.rowid_;
        if (const auto found = newKeys.find(&target); found != newKeys.end()) return found->second;
        throw std::logic_error("A link points at a record that is not in the store.");
    };

    std::int64_t changesBefore = 0, changesAfter = 0;
    try {
        // Commit or rollback below ends a write transaction that is open.
        const bool ownTransaction = !writeTransactionOpen_;
        writeTransactionOpen_ = false;
        if (ownTransaction) tables_.begin();
        changesBefore = tables_.lastChange();
        // Targets before the records that link to them, and the reverse for deletions.
        for (std::size_t e = 0; e < entities_.size(); ++e)
            for (const auto& record : entities_[e].inserted) newKeys[record.get()] = tables_.insert(e, *record, keyOf);
        for (const auto& record : changed_) {
            if (record->state_ != ModelState::persisted || record->changedProperties_ == 0) continue;
            // A row another program deleted meanwhile stays deleted; the next refresh removes it here.
            tables_.update(entityIndex(record->entity()), *record, record->rowid_, record->changedProperties_, keyOf);
        }
        for (std::size_t e = entities_.size(); e-- > 0;)
            for (const auto& record : entities_[e].deleted) tables_.remove(e, record->rowid_);
        if (failNextSave_) {
            failNextSave_ = false;
            throw PersistenceError(PersistenceError::Kind::saveFailed, "the save was made to fail");
        }
        tables_.pruneChanges(changeLogLength);
        changesAfter = tables_.lastChange();
        tables_.commit();
    } catch (const platform::SqliteError& error) {
        tables_.rollback();
        throw PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::saveFailed,
                               error.what());
    } catch (...) {
        tables_.rollback();
        throw;
    }
    // This context's own entries need no reading back, unless another program's precede them.
    if (changesBefore == changeSeen_) changeSeen_ = changesAfter;

    for (auto& records : entities_) {
        for (auto& record : records.inserted) {
            record->rowid_ = newKeys.at(record.get());
            record->state_ = ModelState::persisted;
            records.stored.emplace(record->rowid_, record);
        }
        records.inserted.clear();
        for (auto& record : records.deleted) {
            records.stored.erase(record->rowid_);
            release(*record, ModelState::deleted);
        }
        records.deleted.clear();
    }
    for (auto& record : changed_) {
        record->changedProperties_ = 0;
        record->saved_.reset();
        record->inChangedList_ = false;
    }
    changed_.clear();
    notifyChangeObservers(ModelContextChange::saved);
}

void ModelContext::restoreSaved(PersistentModel& record, Notifications& notifications) {
    if (!record.saved_) return;
    const auto saved = std::move(record.saved_);
    const auto& schema = record.entity();
    auto self = record.shared_from_this();
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        if (property.isAttribute()) {
            if ((record.changedProperties_ & bit(i)) != 0 || property.get(record) != saved->values[i]) {
                property.set(record, saved->values[i]);
                notifications.emplace_back(self, i);
            }
        } else if (property.isToOne()) {
            auto target = saved->targets[i].lock();
            if (target && target->context_ != this) target.reset();
            if (property.target(record) != target.get()) {
                PersistentModel::relink(record, i, target.get(), notifications);
                notifications.emplace_back(self, i);
            }
        }
    }
    record.changedProperties_ = 0;
    record.inChangedList_ = false;
}

void ModelContext::rollback() {
    Notifications notifications;
    for (auto& records : entities_)
        for (auto& record : records.deleted) record->state_ = ModelState::persisted;
    for (auto& record : std::vector(changed_)) restoreSaved(*record, notifications);
    for (auto& records : entities_)
        for (auto& record : records.deleted) restoreSaved(*record, notifications);

    // Unsaved inserts leave; links between two of them stay, links into the store are cut. A stored
    // record's list loses all its leaving members in one pass: one at a time would be quadratic for a
    // large list (a failed import of thousands of variables into a project of thousands).
    std::vector<std::shared_ptr<PersistentModel>> dropped;
    for (auto& records : entities_) dropped.insert(dropped.end(), records.inserted.begin(), records.inserted.end());
    std::map<std::pair<PersistentModel*, std::size_t>, std::unordered_set<const PersistentModel*>> leaving;
    for (auto& record : dropped) {
        const auto& schema = record->entity();
        for (std::size_t i = 0; i < schema.properties.size(); ++i) {
            const auto& property = schema[i];
            if (property.isToOne()) {
                auto* target = property.target(*record);
                if (target != nullptr && target->state_ != ModelState::inserted) {
                    if (const auto paired = schema.pairedProperty(i)) leaving[{target, *paired}].insert(record.get());
                    property.setTarget(*record, nullptr);
                    notifications.emplace_back(record, i);
                }
            } else if (property.isToMany()) {
                const auto paired = schema.pairedProperty(i);
                for (auto* member : property.members(*record))
                    if (member->state_ != ModelState::inserted && paired)
                        PersistentModel::relink(*member, *paired, nullptr, notifications);
            }
        }
    }
    for (const auto& [list, members] : leaving) {
        const auto& [owner, property] = list;
        const auto& metadata = owner->entity()[property];
        const auto current = metadata.members(*owner);
        metadata.clearMembers(*owner);
        for (auto* member : current)
            if (!members.contains(member)) metadata.addMember(*owner, member);
        notifications.emplace_back(owner->shared_from_this(), property);
    }
    for (auto& record : dropped) release(*record, ModelState::detached);
    for (auto& records : entities_) {
        records.inserted.clear();
        records.deleted.clear();
    }
    for (auto& record : changed_) record->inChangedList_ = false;
    changed_.clear();
    failNextSave_ = false;

    PersistentModel::fire(notifications);
    notifyChangeObservers(ModelContextChange::rolledBack);
}

// MARK: loading and refreshing

// What one merge of stored rows into memory collects: links are set once every row is read (a row
// may link to one read later), notifications fire once the picture is whole.
struct ModelContext::Merge {
    struct LinkUpdate {
        std::shared_ptr<PersistentModel> record;
        std::size_t property;
        std::int64_t targetKey; // 0: no link
        bool savedOnly;         // only the last saved value changes (the link has an unsaved change)
        bool fresh;             // the record was made by this merge
    };
    bool initial = false;
    bool quietNew = false; // records made by this merge join their lists silently (loading on demand)
    bool unlisted = false; // rows join though their list was not read (rows read one by one, loading on demand)
    std::vector<LinkUpdate> links;
    Notifications notifications;
};

bool ModelContext::refreshIfChangedExternally() {
    std::int64_t version = 0;
    try {
        version = tables_.dataVersion();
    } catch (const platform::SqliteError& error) {
        throw readError(error);
    }
    if (version == dataVersion_) return false;
    if (!loadChanges()) load(false);
    notifyChangeObservers(ModelContextChange::storeChangedExternally);
    return true;
}

void ModelContext::release(PersistentModel& record, ModelState state) {
    record.context_ = nullptr;
    record.state_ = state;
    if (state == ModelState::detached) record.rowid_ = 0;
    record.changedProperties_ = 0;
    record.inChangedList_ = false;
    record.saved_.reset();
}

void ModelContext::forgetRecord(PersistentModel& record, const std::function<bool(const PersistentModel&)>& rowVanished,
                                Notifications& notifications) {
    auto keepAlive = record.shared_from_this();
    auto& records = recordsOf(record);
    if (record.state_ != ModelState::deleted) {
        unlinkAll(record, notifications, [&](PersistentModel& member, const PropertyMetadata& list, auto paired) {
            if (member.context_ != this || member.state_ == ModelState::deleted) return;
            if (list.deleteRule() != DeleteRule::cascade) {
                if (paired) member.recordChange(*paired);
            } else if (member.state_ == ModelState::persisted && rowVanished(member)) {
                forgetRecord(member, rowVanished, notifications);
            } else {
                // An unsaved insert, or a row still in the store: deleted here like any other.
                deleteRecord(member, notifications);
            }
        });
    } else {
        std::erase_if(records.deleted, [&](const auto& r) { return r.get() == &record; });
    }
    records.stored.erase(record.rowid_);
    release(record, ModelState::deleted);
}

template <typename Read>
void ModelContext::readConsistently(Read&& read) {
    try {
        tables_.beginRead();
        read();
        tables_.endRead();
    } catch (const platform::SqliteError& error) {
        tables_.endRead();
        throw readError(error);
    } catch (...) {
        tables_.endRead();
        throw;
    }
}

void ModelContext::loadList(PersistentModel& record, std::size_t property) {
    if ((record.unloadedLists_ & bit(property)) == 0) return;
    record.unloadedLists_ &= ~bit(property);
    if (record.context_ != this || record.rowid_ == 0) return;
    const std::size_t entity = entityIndex(record.entity()[property].destination());
    Merge merge;
    merge.quietNew = true;
    readConsistently([&] {
        tables_.readLinkedTo(entity, entities_[entity].ownerLink, record.rowid_,
                             [&](detail::StoreTables::Row& row) { mergeRow(entity, row.key, row.values, merge); });
    });
    mergeLinks(merge);
    PersistentModel::fire(merge.notifications);
}

void ModelContext::loadAll(std::size_t entity) {
    auto& records = entities_[entity];
    if (records.allLoaded) return;
    // Every list of the type is whole once the rows are read: none is read on its own any more.
    for (auto& [key, owner] : entities_[records.ownerEntity].stored) owner->unloadedLists_ &= ~bit(records.ownerList);
    for (auto& owner : entities_[records.ownerEntity].inserted) owner->unloadedLists_ &= ~bit(records.ownerList);
    records.allLoaded = true;
    Merge merge;
    merge.quietNew = true;
    readConsistently(
        [&] { tables_.readAll(entity, [&](detail::StoreTables::Row& row) { mergeRow(entity, row.key, row.values, merge); }); });
    mergeLinks(merge);
    PersistentModel::fire(merge.notifications);
}

std::vector<std::shared_ptr<PersistentModel>> ModelContext::recordsWhereText(const EntitySchema& entity, std::size_t property,
                                                                             std::string_view text) {
    const std::size_t index = entityIndex(entity);
    const auto& metadata = entity[property];
    if (!metadata.isAttribute()) throw std::logic_error("Only an attribute holds a text to look up.");
    auto& records = entities_[index];
    if (!records.allLoaded) {
        // The rows in memory answer for themselves below (with their unsaved changes); of the others,
        // those of a list not read yet come with their list, and those in no list alone. A row whose
        // owner is not in memory yet comes with the refresh that brings the owner.
        const auto& owners = entities_[records.ownerEntity].stored;
        std::vector<std::int64_t> alone;
        std::vector<std::shared_ptr<PersistentModel>> listsToRead;
        std::unordered_set<const PersistentModel*> listed;
        Merge merge;
        merge.quietNew = true;
        merge.unlisted = true;
        readConsistently([&] {
            tables_.readKeysWhereText(index, property, text, records.ownerLink, [&](std::int64_t key, std::int64_t owner) {
                if (records.stored.contains(key)) return;
                if (owner == 0) {
                    alone.push_back(key);
                    return;
                }
                const auto found = owners.find(owner);
                if (found == owners.end()) return;
                if ((found->second->unloadedLists_ & bit(records.ownerList)) != 0) {
                    if (listed.insert(found->second.get()).second) listsToRead.push_back(found->second);
                } else {
                    alone.push_back(key); // committed since the list was read; the next refresh merges the rest
                }
            });
            detail::StoreTables::Row row;
            for (const auto key : alone)
                if (tables_.readOne(index, key, row)) mergeRow(index, row.key, row.values, merge);
        });
        mergeLinks(merge);
        PersistentModel::fire(merge.notifications);
        for (const auto& owner : listsToRead) loadList(*owner, records.ownerList);
    }
    std::vector<std::shared_ptr<PersistentModel>> found;
    forEachInMemory(index, [&](const std::shared_ptr<PersistentModel>& record) {
        const PropertyValue value = metadata.get(*record);
        if (const auto* held = std::get_if<std::string>(&value); held != nullptr && *held == text) found.push_back(record);
    });
    return found;
}

ModelContext::~ModelContext() {
    // Records may outlive the container; they become detached objects that no longer point here.
    for (auto& records : entities_) {
        for (auto& [key, record] : records.stored)
            release(*record, record->state_ == ModelState::deleted ? ModelState::deleted : ModelState::detached);
        for (auto& record : records.inserted) release(*record, ModelState::detached);
    }
}

void ModelContext::load(bool initial) {
    Merge merge;
    merge.initial = initial;
    std::vector<std::vector<std::int64_t>> seen(entities_.size());
    std::int64_t version = 0;
    std::int64_t lastChange = 0;
    try {
        // The version first: a commit that lands while reading is seen again on the next refresh.
        version = tables_.dataVersion();
    } catch (const platform::SqliteError& error) {
        throw readError(error);
    }
    readConsistently([&] {
        lastChange = tables_.lastChange();
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            if (initial && !entities_[e].allLoaded) continue; // read per list when asked for
            tables_.readAll(e, [&](detail::StoreTables::Row& row) {
                seen[e].push_back(row.key);
                mergeRow(e, row.key, row.values, merge);
            });
        }
    });
    dataVersion_ = version;
    changeSeen_ = lastChange;
    mergeLinks(merge);

    if (!initial) {
        // Rows that another program deleted: those this context holds and the store no longer has.
        std::vector<std::vector<std::shared_ptr<PersistentModel>>> vanished(entities_.size());
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            const auto& keys = seen[e]; // ascending, like the map
            auto key = keys.begin();
            for (const auto& [rowKey, record] : entities_[e].stored) {
                while (key != keys.end() && *key < rowKey) ++key;
                if (key == keys.end() || *key != rowKey) vanished[e].push_back(record);
            }
        }
        forgetVanished(vanished, merge.notifications);
    }
    PersistentModel::fire(merge.notifications);
}

bool ModelContext::loadChanges() {
    Merge merge;
    std::vector<std::vector<std::shared_ptr<PersistentModel>>> vanished(entities_.size());
    std::int64_t version = 0;
    std::int64_t lastChange = 0;
    bool complete = true;
    try {
        version = tables_.dataVersion();
    } catch (const platform::SqliteError& error) {
        throw readError(error);
    }
    readConsistently([&] {
        lastChange = tables_.lastChange();
        std::vector<std::vector<std::int64_t>> changed(entities_.size());
        std::size_t count = 0;
        complete = tables_.readChangesAfter(changeSeen_, [&](std::size_t entity, std::int64_t key) {
            changed[entity].push_back(key);
            ++count;
        });
        // Reading most rows one by one costs more than reading them all in one pass.
        std::size_t stored = 0;
        for (const auto& records : entities_) stored += records.stored.size();
        if (!complete || count > std::max<std::size_t>(stored / 2, 64)) {
            complete = false;
            return;
        }
        detail::StoreTables::Row row;
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            auto& keys = changed[e];
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (const auto key : keys) {
                if (tables_.readOne(e, key, row)) {
                    mergeRow(e, row.key, row.values, merge);
                } else if (const auto found = entities_[e].stored.find(key); found != entities_[e].stored.end()) {
                    vanished[e].push_back(found->second);
                }
            }
        }
    });
    if (!complete) return false;
    dataVersion_ = version;
    changeSeen_ = lastChange;
    mergeLinks(merge);
    forgetVanished(vanished, merge.notifications);
    PersistentModel::fire(merge.notifications);
    return true;
}

void ModelContext::mergeRow(std::size_t entity, std::int64_t key, std::vector<PropertyValue>& values, Merge& merge) {
    auto& records = entities_[entity];
    const auto& schema = *records.schema;
    const auto found = merge.initial ? records.stored.end() : records.stored.find(key);
    if (found == records.stored.end()) {
        if (!records.allLoaded && !merge.unlisted) {
            // A row of a list not read yet stays in the file until that list is read.
            const auto* owner = std::get_if<std::int64_t>(&values[records.ownerLink]);
            if (owner == nullptr) return;
            const auto& owners = entities_[records.ownerEntity].stored;
            const auto ownerRecord = owners.find(*owner);
            if (ownerRecord == owners.end() || (ownerRecord->second->unloadedLists_ & bit(records.ownerList)) != 0) return;
        }
        auto record = schema.makeForLoading();
        record->unloadedLists_ = unloadedListsOf(entity);
        for (std::size_t i = 0; i < schema.properties.size(); ++i) {
            const auto& property = schema[i];
            if (property.isAttribute())
                property.set(*record, std::move(values[i]));
            else if (property.isToOne())
                if (const auto* target = std::get_if<std::int64_t>(&values[i]))
                    merge.links.push_back({record, i, *target, false, true});
        }
        record->context_ = this;
        record->state_ = ModelState::persisted;
        record->rowid_ = key;
        // Rows come in key order when the whole table is read: the hint makes that a constant-time append.
        records.stored.emplace_hint(records.stored.end(), key, std::move(record));
        return;
    }
    // A known row: the store's values become the last saved ones; they replace the current ones
    // wherever this context has no unsaved change.
    auto& record = found->second;
    const bool pendingDelete = record->state_ == ModelState::deleted;
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        const bool changedHere = pendingDelete || (record->changedProperties_ & bit(i)) != 0;
        if (property.isAttribute()) {
            if (record->saved_) record->saved_->values[i] = values[i];
            if (!changedHere && property.get(*record) != values[i]) {
                property.set(*record, std::move(values[i]));
                merge.notifications.emplace_back(record, i);
            }
        } else if (property.isToOne()) {
            const auto* target = std::get_if<std::int64_t>(&values[i]);
            merge.links.push_back({record, i, target != nullptr ? *target : 0, changedHere, false});
        }
    }
}

void ModelContext::mergeLinks(Merge& merge) {
    std::vector<std::shared_ptr<PersistentModel>> orphans;
    for (auto& link : merge.links) {
        auto& record = *link.record;
        const auto& schema = record.entity();
        const auto& property = schema[link.property];
        PersistentModel* target = nullptr;
        if (link.targetKey != 0) {
            const auto& stored = entities_[entityIndex(property.destination())].stored;
            if (const auto found = stored.find(link.targetKey); found != stored.end()) target = found->second.get();
        }
        const auto savedTarget = target ? target->weak_from_this() : std::weak_ptr<PersistentModel>();
        if (link.savedOnly) {
            if (record.saved_) record.saved_->targets[link.property] = savedTarget;
            continue;
        }
        if (merge.initial || (merge.quietNew && link.fresh)) {
            property.setTarget(record, target);
            if (target != nullptr)
                if (const auto paired = schema.pairedProperty(link.property))
                    target->entity()[*paired].addMember(*target, &record);
            if (!merge.initial) noteTouched(record);
            continue;
        }
        if (target != nullptr && target->unloadedLists_ != 0)
            if (const auto paired = schema.pairedProperty(link.property)) loadList(*target, *paired);
        if (record.saved_) record.saved_->targets[link.property] = savedTarget;
        if (property.target(record) != target) {
            PersistentModel::relink(record, link.property, target, merge.notifications);
            merge.notifications.emplace_back(link.record, link.property);
        }
        // A new row under a record this context is about to delete goes with it.
        if (target != nullptr && target->state_ == ModelState::deleted) orphans.push_back(link.record);
    }
    for (auto& orphan : orphans)
        if (orphan->context_ == this && orphan->state_ != ModelState::deleted) deleteRecord(*orphan, merge.notifications);
}

void ModelContext::forgetVanished(const std::vector<std::vector<std::shared_ptr<PersistentModel>>>& vanished,
                                  Notifications& notifications) {
    std::vector<std::unordered_set<const PersistentModel*>> lookup(entities_.size());
    bool any = false;
    for (std::size_t e = 0; e < vanished.size(); ++e) {
        for (const auto& record : vanished[e]) lookup[e].insert(record.get());
        any = any || !vanished[e].empty();
    }
    if (!any) return;
    const auto rowVanished = [&](const PersistentModel& record) {
        return lookup[entityIndex(record.entity())].contains(&record);
    };
    for (const auto& records : vanished)
        for (const auto& record : records)
            if (record->context_ == this) forgetRecord(*record, rowVanished, notifications);
    std::erase_if(changed_, [&](const auto& record) {
        if (record->context_ == this) return false;
        record->inChangedList_ = false;
        return true;
    });
}

// MARK: change observers

std::size_t ModelContext::addChangeObserver(ChangeObserver observer) {
    const auto token = nextObserverToken_++;
    changeObservers_.emplace(token, std::move(observer));
    return token;
}

void ModelContext::removeChangeObserver(std::size_t token) { changeObservers_.erase(token); }

void ModelContext::notifyChangeObservers(ModelContextChange change) {
    // A copy: an observer may add or remove observers while being told.
    std::vector<ChangeObserver> observers;
    for (const auto& [token, observer] : changeObservers_) observers.push_back(observer);
    for (const auto& observer : observers) observer(change);
}

} // namespace tolvo
