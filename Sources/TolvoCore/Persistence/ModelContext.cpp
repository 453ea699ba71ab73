#include "TolvoCore/Persistence/ModelContext.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "TolvoCore/Persistence/StoreTables.hpp"
#include "Platform/Sqlite.hpp"

// The unit of work: what the context holds, inserts and deletes, save and rollback. Reading rows in and
// merging other programs' commits are in ModelContextRefresh.cpp.

namespace tolvo {

namespace {

// How many entries of the change log every save keeps: enough for a reader that missed a few
// thousand writes to catch up row by row; one further behind reads every row anyway.
constexpr std::int64_t changeLogLength = 50'000;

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
    if (mergeTouched_ && mergeTouched_->insert(&record).second) lastMerge_.records.push_back(record.weak_from_this());
}

bool ModelContext::touchedSince(std::uint64_t count, const std::function<void(PersistentModel&)>& visit) const {
    if (count > changeCount()) return false;
    std::uint64_t from = count;
    if (count < journalStart_) {
        // Before the journal: followed only from within the last merge (all of whose records come,
        // a few perhaps touched before `count`), and on from its end while the journal holds that.
        if (count < lastMerge_.from || journalStart_ > lastMerge_.to) return false;
        for (const auto& touched : lastMerge_.records)
            if (const auto record = touched.lock()) visit(*record);
        from = lastMerge_.to;
    }
    for (auto i = static_cast<std::size_t>(from - journalStart_); i < journal_.size(); ++i)
        if (const auto record = journal_[i].lock()) visit(*record);
    return true;
}

// Insert and delete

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
    // A record new here is a change for whoever follows the journal, even before a property is set.
    noteTouched(*record);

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

// Save and rollback

ModelContext::WriteTransaction::WriteTransaction(ModelContext& context, LockWait wait) : context_(context) {
    if (context.writeTransactionOpen_) {
        joined_ = true;
        return;
    }
    try {
        if (wait == LockWait::none)
            context.tables_.beginWithoutWaiting(context.container_.configuration().busyTimeout);
        else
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

ModelContext::WriteTransaction::~WriteTransaction() {
    if (!joined_) context_.endWriteTransaction();
}

void ModelContext::endWriteTransaction() noexcept {
    if (!writeTransactionOpen_) return;
    writeTransactionOpen_ = false;
    tables_.rollback();
}

void ModelContext::save() { saveWriting({}, {}); }

bool ModelContext::addsRowsUnread(const PersistentModel& owner, std::size_t list) const {
    const auto& schema = owner.entity();
    if (list >= schema.properties.size() || !schema[list].isToMany()) return false;
    const auto& records = entities_[entityIndex(schema[list].destination())];
    return records.onDemand && !records.allLoaded && records.ownerList == list &&
           entities_[records.ownerEntity].schema == &schema && owner.context_ == this && owner.state_ == ModelState::persisted &&
           owner.rowid_ != 0;
}

void ModelContext::saveAddingRows(PersistentModel& owner, std::size_t list, std::size_t count, const RowFill& fill) {
    if (!addsRowsUnread(owner, list)) throw std::logic_error("Rows are added unread only to a stored list loaded on demand.");
    const std::size_t entity = entityIndex(owner.entity()[list].destination());
    const std::size_t link = entities_[entity].ownerLink;
    const std::int64_t ownerKey = owner.rowid_;
    const auto write = [&] {
        tables_.insertRows(entity, count, [&](std::size_t index, std::vector<PropertyValue>& values) {
            fill(index, values);
            values[link] = ownerKey;
        });
    };
    const auto leaveUnread = [&] {
        // The log entries of these rows are this save's own and are not read back: the list reads
        // them from the file instead, and its counts are due again.
        owner.unloadedLists_ |= bit(list);
        // A look-up by text answered from memory would miss them: the file moved without another
        // program's commit, which is what its memory waits for.
        wholeInMemory_.reset();
        noteTouched(owner);
        unreadRowChanged(entity, 0, ownerKey);
    };
    if (count == 0)
        save();
    else
        saveWriting(write, leaveUnread);
}

void ModelContext::saveWriting(const std::function<void()>& alsoWrite, const std::function<void()>& afterCommit) {
    if (!hasChanges() && !alsoWrite) {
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
    bool dropsText = false;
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
            dropsText = dropsText || removesStoredText(*record);
        }
        for (std::size_t e = entities_.size(); e-- > 0;) {
            for (const auto& record : entities_[e].deleted) tables_.remove(e, record->rowid_);
            dropsText = dropsText || !entities_[e].deleted.empty();
        }
        if (alsoWrite) alsoWrite();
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
    if (afterCommit) afterCommit();
    logWipeOwed_ = logWipeOwed_ || dropsText;
    wipeLogIfOwed(logWipeWaitLimit);
    notifyChangeObservers(ModelContextChange::saved);
}

bool ModelContext::removesStoredText(const PersistentModel& record) {
    const auto& schema = record.entity();
    const auto holdsText = [](const PropertyValue& value) {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr && !text->empty();
    };
    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
        const auto& property = schema[i];
        const auto kind = property.kind;
        const bool text = kind == PropertyKind::text || kind == PropertyKind::optionalText;
        if ((record.changedProperties_ & bit(i)) == 0 || (!text && !property.hidesText)) continue;
        // Without the saved values it cannot tell; a needless wipe costs less than a kept value.
        if (!record.saved_) return true;
        const auto now = property.get(record);
        if (property.hidesText) {
            const auto* hides = std::get_if<bool>(&now);
            const auto* hid = std::get_if<bool>(&record.saved_->values[i]);
            if (hides != nullptr && *hides && (hid == nullptr || !*hid)) return true;
        } else if (holdsText(record.saved_->values[i]) && !holdsText(now)) {
            return true;
        }
    }
    return false;
}

void ModelContext::wipeLogIfOwed(std::chrono::milliseconds wait) noexcept {
    // Inside a transaction the log cannot be truncated; the save that ends it tries.
    if (!logWipeOwed_ || writeTransactionOpen_) return;
    logWipeOwed_ = !tables_.truncateLog(wait);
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

void ModelContext::release(PersistentModel& record, ModelState state) {
    record.context_ = nullptr;
    record.state_ = state;
    if (state == ModelState::detached) record.rowid_ = 0;
    record.changedProperties_ = 0;
    record.inChangedList_ = false;
    record.saved_.reset();
}

ModelContext::~ModelContext() {
    // Records may outlive the container; they become detached objects that no longer point here.
    for (auto& records : entities_) {
        for (auto& [key, record] : records.stored)
            release(*record, record->state_ == ModelState::deleted ? ModelState::deleted : ModelState::detached);
        for (auto& record : records.inserted) release(*record, ModelState::detached);
    }
}

// Change observers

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
