#include "TolvoCore/Persistence/ModelContext.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include <sqlite3.h>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "TolvoCore/Persistence/StoreTables.hpp"
#include "Platform/Sqlite.hpp"

// Reading stored rows into the identity map: at opening, list by list when lists load on demand, and
// the merge of what other programs committed (PRAGMA data_version, then the change log).

namespace tolvo {

namespace {

PersistenceError readError(const platform::SqliteError& error) {
    return PersistenceError(error.isBusy() ? PersistenceError::Kind::storeBusy : PersistenceError::Kind::readFailed,
                            error.what());
}

} // namespace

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
    // A wipe another program held up is retried here without waiting: this runs on the window's
    // timer and before every call of the store's API.
    wipeLogIfOwed(std::chrono::milliseconds{0});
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

void ModelContext::forgetRecord(PersistentModel& record, const std::function<bool(const PersistentModel&)>& rowVanished,
                                Notifications& notifications) {
    auto keepAlive = record.shared_from_this();
    auto& records = recordsOf(record);
    wholeInMemory_.reset(); // a row the file still had may leave memory with it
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
    // Kept in the journal while still ours: a reader following it learns the record is gone.
    noteTouched(record);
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
    // Members read one by one before (fetchMembersWhereText) came first; the rest follow them.
    const bool readInPart = !record.entity()[property].members(record).empty();
    Merge merge;
    merge.quietNew = true;
    readConsistently([&] {
        tables_.readLinkedTo(entity, entities_[entity].ownerLink, record.rowid_,
                             [&](detail::StoreTables::Row& row) { mergeRow(entity, row.key, row.values, merge); });
    });
    ++unreadChangeCount_;
    mergeLinks(merge);
    if (readInPart) keepStoreOrder(record, property);
    PersistentModel::fire(merge.notifications);
}

void ModelContext::keepStoreOrder(PersistentModel& owner, std::size_t list) {
    const auto& metadata = owner.entity()[list];
    auto members = metadata.members(owner);
    const auto position = [](const PersistentModel* member) {
        return member->rowid_ != 0 ? member->rowid_ : std::numeric_limits<std::int64_t>::max();
    };
    const auto before = [&](const PersistentModel* a, const PersistentModel* b) { return position(a) < position(b); };
    if (std::is_sorted(members.begin(), members.end(), before)) return;
    std::stable_sort(members.begin(), members.end(), before);
    // The list holds its members' ownership; keep them alive while it is refilled.
    std::vector<std::shared_ptr<PersistentModel>> keepAlive;
    keepAlive.reserve(members.size());
    for (auto* member : members) keepAlive.push_back(member->shared_from_this());
    metadata.clearMembers(owner);
    for (auto* member : members) metadata.addMember(owner, member);
}

bool ModelContext::isListRead(const PersistentModel& record, std::size_t property) const {
    return (record.unloadedLists_ & bit(property)) == 0;
}

std::vector<std::shared_ptr<PersistentModel>> ModelContext::membersWhereText(PersistentModel& owner, std::size_t list,
                                                                             std::size_t property,
                                                                             const std::vector<std::string>& texts) {
    const auto& listMetadata = owner.entity()[list];
    if (!listMetadata.isToMany()) throw std::logic_error("Only a list has members to look up.");
    const EntitySchema& entity = listMetadata.destination();
    const auto& metadata = entity[property];
    if (!metadata.isAttribute()) throw std::logic_error("Only an attribute holds a text to look up.");
    if ((owner.unloadedLists_ & bit(list)) != 0 && owner.context_ == this && owner.rowid_ != 0) {
        const std::size_t index = entityIndex(entity);
        const auto link = owner.entity().pairedProperty(list);
        if (!link) throw std::logic_error("A list without a paired link cannot be looked up.");
        auto& records = entities_[index];
        Merge merge;
        merge.quietNew = true;
        merge.unlisted = true;
        readConsistently([&] {
            std::vector<std::int64_t> keys;
            for (const auto& text : texts)
                tables_.readKeysOfOwnerWhereText(index, *link, owner.rowid_, property, text, [&](std::int64_t key) {
                    if (!records.stored.contains(key)) keys.push_back(key);
                });
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            detail::StoreTables::Row row;
            for (const auto key : keys)
                if (tables_.readOne(index, key, row)) mergeRow(index, row.key, row.values, merge);
        });
        mergeLinks(merge);
        keepStoreOrder(owner, list);
        PersistentModel::fire(merge.notifications);
    }
    // The members in memory answer, with their unsaved changes; reading them does not read the list.
    std::vector<std::shared_ptr<PersistentModel>> found;
    for (auto* member : listMetadata.members(owner)) {
        const PropertyValue value = metadata.get(*member);
        if (const auto* held = std::get_if<std::string>(&value);
            held != nullptr && std::find(texts.begin(), texts.end(), *held) != texts.end())
            found.push_back(member->shared_from_this());
    }
    return found;
}

bool ModelContext::visitUnreadMembers(const PersistentModel& owner, std::size_t list, const std::vector<std::size_t>& read,
                                      const std::function<void(const StoredColumns& columns)>& visit) {
    const auto& listMetadata = owner.entity()[list];
    if (!listMetadata.isToMany()) throw std::logic_error("Only a list has members to read.");
    if (isListRead(owner, list) || owner.context_ != this || owner.rowid_ == 0 || hasChanges()) return false;
    const auto link = owner.entity().pairedProperty(list);
    if (!link) throw std::logic_error("A list without a paired link cannot be read by its link.");
    const std::size_t index = entityIndex(listMetadata.destination());
    readConsistently([&] { tables_.readLinkedColumns(index, *link, owner.rowid_, read, visit); });
    return true;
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
    ++unreadChangeCount_;
    mergeLinks(merge);
    PersistentModel::fire(merge.notifications);
}

std::vector<std::shared_ptr<PersistentModel>> ModelContext::recordsWhereText(const EntitySchema& entity, std::size_t property,
                                                                             std::string_view text) {
    const std::size_t index = entityIndex(entity);
    const auto& metadata = entity[property];
    if (!metadata.isAttribute()) throw std::logic_error("Only an attribute holds a text to look up.");
    auto& records = entities_[index];
    std::int64_t version = 0;
    if (!records.allLoaded) {
        try {
            version = tables_.dataVersion();
        } catch (const platform::SqliteError& error) {
            throw readError(error);
        }
    }
    const bool known = wholeInMemory_ && wholeInMemory_->entity == index && wholeInMemory_->property == property &&
                       wholeInMemory_->text == text && wholeInMemory_->version == version;
    if (!records.allLoaded && !known) {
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
            std::sort(alone.begin(), alone.end());
            detail::StoreTables::Row row;
            for (const auto key : alone)
                if (tables_.readOne(index, key, row)) mergeRow(index, row.key, row.values, merge);
        });
        if (!alone.empty()) ++unreadChangeCount_;
        if (alone.empty() && listsToRead.empty())
            wholeInMemory_ = WholeInMemory{index, property, std::string(text), version};
        else
            wholeInMemory_.reset();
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

void ModelContext::unreadRowChanged(std::size_t entity, std::int64_t key, std::optional<std::int64_t> owner) {
    ++unreadChangeCount_;
    for (auto& [of, counts] : unreadCounts_) {
        if (of.first != entity || counts.allStale) continue;
        if (owner && *owner != 0) counts.staleOwners.insert(*owner); // rows in no list are read afresh at every count
        // Where the row was when counted: some list whose range holds its key.
        for (const auto& [listOwner, range] : counts.keyRangeByOwner)
            if (range.first <= key && key <= range.second) counts.staleOwners.insert(listOwner);
    }
}

void ModelContext::allUnreadChanged(std::size_t entity) {
    ++unreadChangeCount_;
    for (auto& [of, counts] : unreadCounts_)
        if (of.first == entity) counts.allStale = true;
}

void ModelContext::countLists(detail::StoreTables& tables, std::size_t entity, std::size_t link,
                              const std::vector<std::size_t>& properties, std::optional<std::int64_t> owner,
                              CountsByOwner& byOwner, KeyRangeByOwner& keyRangeByOwner) {
    std::vector<std::int64_t> counted;
    tables.countGrouped(entity, link, properties, owner,
                        [&](std::int64_t target, std::vector<PropertyValue>& values, std::int64_t count) {
                            auto& groups = byOwner[target];
                            if (groups.empty()) counted.push_back(target);
                            groups.push_back({values, static_cast<std::size_t>(count)});
                        });
    for (const auto target : counted)
        if (const auto range = tables.keyRangeOfLink(entity, link, target)) keyRangeByOwner[target] = *range;
}

void ModelContext::countUnreadRowsAhead(std::size_t entity, const std::vector<std::size_t>& properties) {
    const auto& records = entities_[entity];
    const ModelConfiguration& configuration = container_.configuration();
    if (records.allLoaded || configuration.isStoredInMemoryOnly()) return;
    std::pair key{entity, properties};
    if (countsAhead_.contains(key)) return;
    if (const auto found = unreadCounts_.find(key); found != unreadCounts_.end() && !found->second.allStale) return;
    auto read = [file = std::filesystem::absolute(*configuration.url).string(), busyTimeout = configuration.busyTimeout,
                 &schema = container_.schema(), entity, link = records.ownerLink,
                 properties]() -> std::optional<CountsReadAhead> {
        try {
            auto db = platform::SqliteDatabase::open(file, SQLITE_OPEN_READWRITE);
            db.setBusyTimeout(busyTimeout);
            // One pass over an index on a connection closed right after: a full page cache would
            // only be fresh memory to fault in (half the count's time at 100,000 rows), never reused.
            db.execute("PRAGMA cache_size = 32");
            detail::StoreTables tables(db, schema);
            tables.prepareStatements();
            CountsReadAhead counts;
            tables.beginRead();
            // The number first: it names the file's state that every count below is read in.
            counts.lastChange = tables.lastChange();
            countLists(tables, entity, link, properties, std::nullopt, counts.byOwner, counts.keyRangeByOwner);
            tables.endRead();
            return counts;
        } catch (const std::exception&) {
            return std::nullopt; // the context's own connection counts instead
        }
    };
    countsAhead_.emplace(std::move(key), std::async(std::launch::async, std::move(read)));
}

bool ModelContext::takeCountsAhead(std::size_t entity, const std::vector<std::size_t>& properties, CountsByOwner& byOwner,
                                   KeyRangeByOwner& keyRangeByOwner) {
    const auto found = countsAhead_.find({entity, properties});
    if (found == countsAhead_.end()) return false;
    std::optional<CountsReadAhead> read = found->second.get();
    countsAhead_.erase(found);
    // Read at another state of the file than the one merged here, they would not match the records.
    if (!read || read->lastChange != changeSeen_) return false;
    byOwner = std::move(read->byOwner);
    keyRangeByOwner = std::move(read->keyRangeByOwner);
    return true;
}

std::vector<ModelContext::CountedGroup> ModelContext::countUnreadRows(std::size_t entity,
                                                                      const std::vector<std::size_t>& properties) {
    auto& records = entities_[entity];
    if (records.allLoaded) return {};
    auto& counts = unreadCounts_[{entity, properties}];
    const auto& owners = entities_[records.ownerEntity].stored;
    // Rows are read only whole lists at a time (or alone when in no list), so a list not read yet has
    // none of its rows in memory, and a list read has all of them there.
    const auto listUnread = [&](std::int64_t owner) {
        const auto found = owners.find(owner);
        return found == owners.end() || (found->second->unloadedLists_ & bit(records.ownerList)) != 0;
    };
    // Except a list looked up by key (membersWhereText): it holds the rows with that key already, which
    // its count would count a second time, so its other rows are counted one by one.
    std::set<std::int64_t> partlyRead;
    for (const auto& [key, owner] : owners)
        if ((owner->unloadedLists_ & bit(records.ownerList)) != 0 && !owner->entity()[records.ownerList].members(*owner).empty())
            partlyRead.insert(key);
    std::vector<CountedGroup> result;
    readConsistently([&] {
        for (const auto owner : partlyRead)
            tables_.readLinkedTo(entity, records.ownerLink, owner, [&](detail::StoreTables::Row& row) {
                if (records.stored.contains(row.key)) return;
                CountedGroup group{.values = {}, .count = 1};
                for (const std::size_t property : properties) group.values.push_back(row.values[property]);
                result.push_back(std::move(group));
            });
        if (counts.allStale) {
            counts.byOwner.clear();
            counts.keyRangeByOwner.clear();
            if (!takeCountsAhead(entity, properties, counts.byOwner, counts.keyRangeByOwner))
                countLists(tables_, entity, records.ownerLink, properties, std::nullopt, counts.byOwner, counts.keyRangeByOwner);
        } else {
            for (const auto owner : counts.staleOwners) {
                counts.byOwner.erase(owner);
                counts.keyRangeByOwner.erase(owner);
                if (!listUnread(owner)) continue;
                countLists(tables_, entity, records.ownerLink, properties, owner, counts.byOwner, counts.keyRangeByOwner);
            }
        }
        counts.allStale = false;
        counts.staleOwners.clear();
        tables_.readWhere(entity, records.ownerLink, std::monostate{}, records.ownerLink, properties,
                          [&](std::int64_t key, std::int64_t, std::vector<PropertyValue>& values) {
                              if (!records.stored.contains(key)) result.push_back({values, 1});
                          });
    });
    for (auto owner = counts.byOwner.begin(); owner != counts.byOwner.end();) {
        if (!listUnread(owner->first)) {
            counts.keyRangeByOwner.erase(owner->first);
            owner = counts.byOwner.erase(owner);
            continue;
        }
        if (partlyRead.contains(owner->first)) {
            ++owner;
            continue;
        }
        result.insert(result.end(), owner->second.begin(), owner->second.end());
        ++owner;
    }
    return result;
}

std::vector<std::vector<PropertyValue>> ModelContext::valuesWhereIn(std::size_t entity, std::size_t where,
                                                                    const PropertyValue& value,
                                                                    const std::vector<std::size_t>& read) {
    auto& records = entities_[entity];
    const auto& condition = (*records.schema)[where];
    const bool absent = std::holds_alternative<std::monostate>(value);
    if (condition.isToMany() || (condition.isToOne() && !absent))
        throw std::logic_error("Only an attribute's value or a missing link selects records.");
    std::vector<std::vector<PropertyValue>> found;
    if (!records.allLoaded) {
        readConsistently([&] {
            tables_.readWhere(entity, where, value, records.ownerLink, read,
                              [&](std::int64_t key, std::int64_t, std::vector<PropertyValue>& values) {
                                  if (!records.stored.contains(key)) found.push_back(values);
                              });
        });
    }
    forEachInMemory(entity, [&](const std::shared_ptr<PersistentModel>& record) {
        const bool holds = condition.isToOne() ? condition.target(*record) == nullptr : condition.get(*record) == value;
        if (!holds) return;
        std::vector<PropertyValue> values;
        values.reserve(read.size());
        for (const std::size_t property : read) values.push_back((*records.schema)[property].get(*record));
        found.push_back(std::move(values));
    });
    return found;
}

std::uint64_t ModelContext::unloadedListsOf(std::size_t entity) const {
    std::uint64_t lists = 0;
    for (const auto& records : entities_)
        if (records.onDemand && !records.allLoaded && records.ownerEntity == entity) lists |= bit(records.ownerList);
    return lists;
}

void ModelContext::load(bool initial) {
    wholeInMemory_.reset();   // rows of lists not read stay in the file
    lastMerge_ = LastMerge{}; // readers behind the journal read again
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
        // Anything may have changed in the file, rows not in memory included.
        for (std::size_t e = 0; e < entities_.size(); ++e)
            if (!entities_[e].allLoaded) allUnreadChanged(e);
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
    struct UnreadChange {
        std::size_t entity;
        std::int64_t key;
        std::optional<std::int64_t> owner;
    };
    std::vector<UnreadChange> unreadChanged;
    std::int64_t version = 0;
    std::int64_t lastChange = 0;
    bool complete = true;
    // The last look-up by text that found the file's rows all in memory holds on across this merge
    // when the merge brings in every row it would find.
    std::optional<WholeInMemory> lookup;
    if (wholeInMemory_ && wholeInMemory_->version == dataVersion_) lookup = wholeInMemory_;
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
            const bool allLoaded = entities_[e].allLoaded;
            for (const auto key : keys) {
                // A row not in memory: the counts of the file change, whether it stays there or not.
                const bool unread = !allLoaded && !entities_[e].stored.contains(key);
                if (tables_.readOne(e, key, row)) {
                    std::int64_t owner = 0;
                    if (unread)
                        if (const auto* target = std::get_if<std::int64_t>(&row.values[entities_[e].ownerLink])) owner = *target;
                    const auto* text =
                        lookup && lookup->entity == e ? std::get_if<std::string>(&row.values[lookup->property]) : nullptr;
                    const bool lookedFor = text != nullptr && *text == lookup->text;
                    mergeRow(e, row.key, row.values, merge);
                    // A row the look-up would find stays in the file (its list is not read): the file
                    // has more to give.
                    if (lookedFor && !entities_[e].stored.contains(key)) lookup.reset();
                    if (unread) unreadChanged.push_back({e, key, owner});
                } else if (const auto found = entities_[e].stored.find(key); found != entities_[e].stored.end()) {
                    vanished[e].push_back(found->second);
                } else if (unread) {
                    unreadChanged.push_back({e, key, std::nullopt});
                }
            }
        }
    });
    if (!complete) return false;
    wholeInMemory_ = std::move(lookup);
    if (wholeInMemory_) wholeInMemory_->version = version;
    dataVersion_ = version;
    changeSeen_ = lastChange;
    for (const auto& change : unreadChanged) unreadRowChanged(change.entity, change.key, change.owner);
    lastMerge_ = LastMerge{changeCount(), changeCount(), {}};
    mergeTouched_.emplace();
    struct EndMerge {
        ModelContext& context;
        ~EndMerge() {
            context.mergeTouched_.reset();
            context.lastMerge_.to = context.changeCount();
        }
    } endMerge{*this};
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

} // namespace tolvo
