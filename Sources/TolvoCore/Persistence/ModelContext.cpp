#include "TolvoCore/Persistence/ModelContext.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "TolvoCore/Persistence/StoreTables.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo {

namespace {

constexpr std::uint64_t bit(std::size_t property) { return std::uint64_t{1} << property; }

PersistenceError readError(const platform::SqliteError& error) {
    return PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::readFailed,
                            error.what());
}

} // namespace

ModelContext::ModelContext(ModelContainer& container, detail::StoreTables& tables, const Schema& schema)
    : container_(container), tables_(tables) {
    for (const auto* entity : schema.entities) entities_.push_back(EntityRecords{entity, {}, {}, {}});
    load(true);
}

ModelContext::~ModelContext() {
    // Records may outlive the container; they become detached objects that no longer point here.
    auto detach = [](PersistentModel& record) {
        record.context_ = nullptr;
        if (record.state_ != ModelState::deleted) record.state_ = ModelState::detached;
        record.rowid_ = 0;
        record.changedProperties_ = 0;
        record.inChangedList_ = false;
        record.saved_.reset();
    };
    for (auto& records : entities_) {
        for (auto& [key, record] : records.stored) detach(*record);
        for (auto& record : records.inserted) detach(*record);
    }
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
    const auto& records = entities_[entityIndex(entity)];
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
        record.context_ = nullptr;
        record.state_ = ModelState::deleted;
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

    try {
        // Commit or rollback below ends a write transaction that is open.
        const bool ownTransaction = !writeTransactionOpen_;
        writeTransactionOpen_ = false;
        if (ownTransaction) tables_.begin();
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
        tables_.commit();
    } catch (const platform::SqliteError& error) {
        tables_.rollback();
        throw PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::saveFailed,
                               error.what());
    } catch (...) {
        tables_.rollback();
        throw;
    }

    for (auto& records : entities_) {
        for (auto& record : records.inserted) {
            record->rowid_ = newKeys.at(record.get());
            record->state_ = ModelState::persisted;
            records.stored.emplace(record->rowid_, record);
        }
        records.inserted.clear();
        for (auto& record : records.deleted) {
            records.stored.erase(record->rowid_);
            record->context_ = nullptr;
            record->saved_.reset();
            record->changedProperties_ = 0;
            record->inChangedList_ = false;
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

    // Unsaved inserts leave; links between two of them stay, links into the store are cut.
    std::vector<std::shared_ptr<PersistentModel>> dropped;
    for (auto& records : entities_) dropped.insert(dropped.end(), records.inserted.begin(), records.inserted.end());
    for (auto& record : dropped) {
        const auto& schema = record->entity();
        for (std::size_t i = 0; i < schema.properties.size(); ++i) {
            const auto& property = schema[i];
            if (property.isToOne()) {
                auto* target = property.target(*record);
                if (target != nullptr && target->state_ != ModelState::inserted) {
                    PersistentModel::relink(*record, i, nullptr, notifications);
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
    for (auto& record : dropped) {
        record->context_ = nullptr;
        record->state_ = ModelState::detached;
        record->rowid_ = 0;
        record->changedProperties_ = 0;
    }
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

bool ModelContext::refreshIfChangedExternally() {
    std::int64_t version = 0;
    try {
        version = tables_.dataVersion();
    } catch (const platform::SqliteError& error) {
        throw readError(error);
    }
    if (version == dataVersion_) return false;
    load(false);
    notifyChangeObservers(ModelContextChange::storeChangedExternally);
    return true;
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
    record.context_ = nullptr;
    record.state_ = ModelState::deleted;
    record.saved_.reset();
    record.changedProperties_ = 0;
}

void ModelContext::load(bool initial) {
    struct LinkUpdate {
        std::shared_ptr<PersistentModel> record;
        std::size_t property;
        std::int64_t targetKey;  // 0: no link
        bool savedOnly;          // only the last saved value changes (the link has an unsaved change)
    };
    std::vector<LinkUpdate> links;
    std::vector<std::vector<std::int64_t>> seen(entities_.size());
    Notifications notifications;

    std::int64_t version = 0;
    try {
        // The version first: a commit that lands while reading is seen again on the next refresh.
        version = tables_.dataVersion();
        tables_.beginRead();
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            auto& records = entities_[e];
            const auto& schema = *records.schema;
            tables_.readAll(e, [&](detail::StoreTables::Row& row) {
                seen[e].push_back(row.key);
                const auto found = initial ? records.stored.end() : records.stored.find(row.key);
                if (found == records.stored.end()) {
                    auto record = schema.makeForLoading();
                    for (std::size_t i = 0; i < schema.properties.size(); ++i) {
                        const auto& property = schema[i];
                        if (property.isAttribute()) property.set(*record, std::move(row.values[i]));
                        else if (property.isToOne())
                            if (const auto* key = std::get_if<std::int64_t>(&row.values[i]))
                                links.push_back({record, i, *key, false});
                    }
                    record->context_ = this;
                    record->state_ = ModelState::persisted;
                    record->rowid_ = row.key;
                    records.stored.emplace_hint(records.stored.end(), row.key, std::move(record));
                    return;
                }
                // A known row: the store's values become the last saved ones; they replace the
                // current ones wherever this context has no unsaved change.
                auto& record = found->second;
                const bool pendingDelete = record->state_ == ModelState::deleted;
                for (std::size_t i = 0; i < schema.properties.size(); ++i) {
                    const auto& property = schema[i];
                    const bool changedHere = pendingDelete || (record->changedProperties_ & bit(i)) != 0;
                    if (property.isAttribute()) {
                        if (record->saved_) record->saved_->values[i] = row.values[i];
                        if (!changedHere && property.get(*record) != row.values[i]) {
                            property.set(*record, std::move(row.values[i]));
                            notifications.emplace_back(record, i);
                        }
                    } else if (property.isToOne()) {
                        const auto* key = std::get_if<std::int64_t>(&row.values[i]);
                        links.push_back({record, i, key != nullptr ? *key : 0, changedHere});
                    }
                }
            });
        }
        tables_.endRead();
    } catch (const platform::SqliteError& error) {
        tables_.endRead();
        throw readError(error);
    } catch (...) {
        tables_.endRead();
        throw;
    }
    dataVersion_ = version;

    std::vector<std::shared_ptr<PersistentModel>> orphans;
    for (auto& link : links) {
        auto& record = *link.record;
        const auto& schema = record.entity();
        const auto& property = schema[link.property];
        PersistentModel* target = nullptr;
        if (link.targetKey != 0) {
            const auto& stored = entities_[entityIndex(property.destination())].stored;
            if (const auto found = stored.find(link.targetKey); found != stored.end()) target = found->second.get();
        }
        if (link.savedOnly) {
            if (record.saved_) record.saved_->targets[link.property] = target ? target->weak_from_this() : std::weak_ptr<PersistentModel>();
            continue;
        }
        if (initial) {
            property.setTarget(record, target);
            if (target != nullptr)
                if (const auto paired = schema.pairedProperty(link.property)) target->entity()[*paired].addMember(*target, &record);
            continue;
        }
        if (record.saved_) record.saved_->targets[link.property] = target ? target->weak_from_this() : std::weak_ptr<PersistentModel>();
        if (property.target(record) != target) {
            PersistentModel::relink(record, link.property, target, notifications);
            notifications.emplace_back(link.record, link.property);
        }
        // A new row under a record this context is about to delete goes with it.
        if (target != nullptr && target->state_ == ModelState::deleted) orphans.push_back(link.record);
    }
    for (auto& orphan : orphans)
        if (orphan->context_ == this && orphan->state_ != ModelState::deleted) deleteRecord(*orphan, notifications);

    if (!initial) {
        // Rows that another program deleted.
        std::vector<std::unordered_set<const PersistentModel*>> vanished(entities_.size());
        std::vector<std::shared_ptr<PersistentModel>> gone;
        for (std::size_t e = 0; e < entities_.size(); ++e) {
            const auto& keys = seen[e];  // ascending, like the map
            auto key = keys.begin();
            for (const auto& [rowKey, record] : entities_[e].stored) {
                while (key != keys.end() && *key < rowKey) ++key;
                if (key == keys.end() || *key != rowKey) {
                    vanished[e].insert(record.get());
                    gone.push_back(record);
                }
            }
        }
        const auto rowVanished = [&](const PersistentModel& record) {
            return vanished[entityIndex(record.entity())].contains(&record);
        };
        for (auto& record : gone)
            if (record->context_ == this) forgetRecord(*record, rowVanished, notifications);
        std::erase_if(changed_, [&](const auto& record) {
            if (record->context_ == this) return false;
            record->inChangedList_ = false;
            return true;
        });
    }
    PersistentModel::fire(notifications);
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
