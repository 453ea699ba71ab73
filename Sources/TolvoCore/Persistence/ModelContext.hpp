#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Models/PersistentModel.hpp"
#include "TolvoCore/Models/Schema.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace platform {
class SqliteStatement;
}
class ModelContainer;
namespace detail {
class StoreTables;
}

// One stored row as ModelContext::visitUnreadMembers hands it out: the attributes asked for, by their
// place in the request, read where they lie in the file instead of being copied into values. Read
// as a full read would make them: an absent optional text reads as "", a malformed identifier as
// the nil one. Valid only during the visit.
class StoredColumns {
public:
    StoredColumns(const platform::SqliteStatement& statement, int first) : statement_(statement), first_(first) {}
    std::string_view text(std::size_t i) const;
    bool isAbsent(std::size_t i) const;
    bool flag(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;
    Uuid uuid(std::size_t i) const;

private:
    const platform::SqliteStatement& statement_;
    int first_;
};

enum class SortOrder { forward, reverse };

// One sort key of a fetch.
template <typename Record>
class SortDescriptor {
public:
    using Comparator = std::function<std::weak_ordering(const Record&, const Record&)>;

    explicit SortDescriptor(Comparator compare, SortOrder order = SortOrder::forward)
        : compare_(std::move(compare)), order_(order) {}

    // Orders by a value read from each record and compared with <=>:
    // SortDescriptor<Variable>::by(&Variable::order), by(&Project::timestamp, SortOrder::reverse).
    template <typename Key>
    static SortDescriptor by(Key key, SortOrder order = SortOrder::forward) {
        return SortDescriptor(
            [key](const Record& a, const Record& b) -> std::weak_ordering { return std::invoke(key, a) <=> std::invoke(key, b); },
            order);
    }

    // Orders a text the way people expect in lists ("web2" before "web10"), see
    // text::localizedStandardCompare: SortDescriptor<Project>::localizedStandard(&Project::name).
    template <typename Key>
    static SortDescriptor localizedStandard(Key key, SortOrder order = SortOrder::forward) {
        return SortDescriptor(
            [key](const Record& a, const Record& b) {
                return text::localizedStandardCompare(std::invoke(key, a), std::invoke(key, b));
            },
            order);
    }

    std::weak_ordering compare(const Record& a, const Record& b) const {
        const auto result = compare_(a, b);
        return order_ == SortOrder::forward ? result : 0 <=> result;
    }

private:
    Comparator compare_;
    SortOrder order_;
};

// What to fetch: the records of one type that pass `predicate` (all when empty), ordered by the
// sort keys in turn. Records equal under every key, or all records without keys, keep the store's
// order: saved rows by age, then unsaved inserts in the order they were inserted.
template <typename Record>
struct FetchDescriptor {
    std::function<bool(const Record&)> predicate;
    std::vector<SortDescriptor<Record>> sortBy;
    std::optional<std::size_t> fetchLimit;
};

// Why the context's change observers are called.
enum class ModelContextChange {
    saved,                  // save() committed
    rolledBack,             // rollback() restored the last saved state
    storeChangedExternally, // another connection's commit was merged by refreshIfChangedExternally()
};

// The unit of work over the store: one object per stored row (identity map), pending inserts,
// deletes and changes, and save() / rollback(). Every record of the store is in memory (or, when
// lists load on demand, is read in whole lists the first time one is asked for), so fetches see
// unsaved changes and touch the file at most once per list. Main thread only.
class ModelContext {
public:
    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    // The records of one type (Project, EnvironmentGroup, Variable) that the descriptor selects,
    // pending inserts included and pending deletes left out. Never touches the file.
    template <typename Record>
    std::vector<std::shared_ptr<Record>> fetch(const FetchDescriptor<Record>& descriptor = {}) const;
    // Without a predicate, rows still in the file (lists loaded on demand) are counted there, unread.
    template <typename Record>
    std::size_t fetchCount(const FetchDescriptor<Record>& descriptor = {}) const;

    // The records of one type whose text attribute `property` holds exactly `text` (as held in memory,
    // unsaved changes included), in the store's order, pending deletes left out. Unlike a fetch, it
    // does not read every row of a type loaded on demand: one bound query on the column names the
    // matching rows that are not in memory yet; a list one of them belongs to is read whole (so
    // lists keep the order a full read gives), and a row that belongs to no list is read alone.
    // Throws PersistenceError when the store cannot be read.
    template <typename Record>
    std::vector<std::shared_ptr<Record>> fetchWhereText(std::size_t property, std::string_view text);

    // The members of `owner`'s list `list` whose text attribute `property` holds exactly one of `texts`
    // (as held in memory, unsaved changes included), in list order. A list not read yet stays unread:
    // one bound query per text on the owner's link and the column (indexed where the member type
    // declares the pair among its lookupsWithinOwner) names the matching rows, and only those are
    // read. They join the list in the order a whole read gives, and the rest still comes when the
    // list is next asked for. Throws PersistenceError when the store cannot be read.
    template <typename Record>
    std::vector<std::shared_ptr<Record>> fetchMembersWhereText(const PersistentModel& owner, std::size_t list,
                                                               std::size_t property, const std::vector<std::string>& texts);
    // Whether the members of `record`'s list `property` are all in memory (no read of the file to come).
    bool isListRead(const PersistentModel& record, std::size_t property) const;
    // The live records of one type that are in memory already, in the store's order, without reading
    // any row. Unless lists load on demand that is every one; otherwise the rest is still in the file,
    // where countUnread counts it.
    template <typename Record>
    std::vector<std::shared_ptr<Record>> fetchInMemory() const;

    // Rows of the file counted alike: the values of the grouped attributes, and how many rows hold them.
    struct CountedGroup {
        std::vector<PropertyValue> values;
        std::size_t count = 0;
    };
    // The rows of one type that are not in memory (members of lists not read yet, rows in no list),
    // counted in groups of equal stored values of the attributes `properties`: with fetchInMemory
    // they make up what a fetch of every record gives, without building any of them. The counts of
    // each list are kept and asked for again only when a merge changed a row of it (one grouped bound
    // query by the owner's index; every list the first time). Empty when every row is in memory.
    // Throws PersistenceError when the store cannot be read.
    template <typename Record>
    std::vector<CountedGroup> countUnread(const std::vector<std::size_t>& properties);
    // Starts, on a thread and a connection of its own, the reading of the file that the first
    // countUnread<Record>(properties) would do, so that this thread goes on meanwhile (a program's
    // first screen is built while its counts are read). That countUnread waits for the read and takes
    // its counts when they were read at the file's change this context has merged last; otherwise
    // (another program or this context wrote in between, the read failed) it counts on this context's
    // connection as it would have. Nothing for a store in memory, a type read whole, or counts read
    // already.
    template <typename Record>
    void countUnreadAhead(const std::vector<std::size_t>& properties) {
        countUnreadRowsAhead(entityIndex(Record::schemaMetadata()), properties);
    }
    // Whether a read started by countUnreadAhead still waits for its countUnread.
    template <typename Record>
    bool isCountingUnreadAhead(const std::vector<std::size_t>& properties) const {
        return countsAhead_.contains({entityIndex(Record::schemaMetadata()), properties});
    }
    // Whether that read is over, waiting at most `wait` for it (its counts then wait for their countUnread).
    template <typename Record>
    bool hasReadUnreadAhead(const std::vector<std::size_t>& properties, std::chrono::milliseconds wait) const {
        const auto found = countsAhead_.find({entityIndex(Record::schemaMetadata()), properties});
        return found != countsAhead_.end() && found->second.wait_for(wait) == std::future_status::ready;
    }
    // Moves whenever what countUnread answers may have changed: a merge of another program's commit
    // changed a row not in memory, or rows were read into memory.
    std::uint64_t unreadChangeCount() const { return unreadChangeCount_; }

    // The values of the attributes `read` of every live record of one type whose property `where`
    // holds `value` (for a to-one link only the absent value: no link), as a fetch would see them
    // (unsaved changes included), in no particular order. Rows not in memory are answered by one
    // bound query and stay in the file. Throws PersistenceError when the store cannot be read.
    template <typename Record>
    std::vector<std::vector<PropertyValue>> valuesWhere(std::size_t where, const PropertyValue& value,
                                                        const std::vector<std::size_t>& read);

    // Calls `visit` with the attributes `read` of each member of `owner`'s list `list`, in the order a
    // whole read of the list gives, by one bound query on the owner's link: no record and no value is
    // made, and the list stays unread. Only while the list is not read and the context holds no
    // unsaved change, so that the file is the truth; false, calling nothing, otherwise, when the
    // list itself is to be asked. Throws PersistenceError when the store cannot be read.
    bool visitUnreadMembers(const PersistentModel& owner, std::size_t list, const std::vector<std::size_t>& read,
                            const std::function<void(const StoredColumns& columns)>& visit);

    // Brings a detached record into the context, with every detached record linked to it. A record
    // already in this context is left alone. Throws std::logic_error for a deleted record (pending or
    // saved) or one of another context.
    void insert(const std::shared_ptr<PersistentModel>& record);

    // Deletes a record and applies the delete rules at once: a project takes its environments and
    // variables with it; any other deletion only leaves its project's list. An unsaved insert simply
    // leaves the context. A detached or already deleted record is left alone.
    void remove(const std::shared_ptr<PersistentModel>& record);

    // Unsaved inserts, deletes or property changes exist.
    bool hasChanges() const;

    // Writes every pending change in one transaction, changed columns only. On failure nothing is
    // written, every pending change stays as it was (so rollback() still works) and a
    // PersistenceError is thrown. Tells the change observers (saved) after a commit. Inside a
    // WriteTransaction it writes in that transaction and commits it (with nothing to write, it just
    // ends it).
    //
    // A save that deletes a stored row or takes a stored text out of the store (a variable,
    // environment or project deleted, a plain value made secret or emptied) leaves no copy of the old
    // text in the store's files when it returns: the main file zeroes what it frees, and the
    // write-ahead log, which still holds the pages as they were, is copied over and truncated after
    // the commit. A text replaced by another (a plain value or notes edited) does not pay for this:
    // the old text was shown in the clear like the new one, and goes with the next wipe or SQLite's
    // own checkpoints.
    // When another program's reader or writer keeps the log longer than logWipeWaitLimit, the commit
    // stands and the wipe is owed: it is tried again after each later save and at each
    // refreshIfChangedExternally() until it succeeds (SQLite also wipes it when the last connection
    // to the store closes).
    void save();
    // Whether saveAddingRows can add members to `owner`'s list `list`: the list's type loads on demand
    // and no fetch has read every row of it, and the owner is a stored record of this context.
    bool addsRowsUnread(const PersistentModel& owner, std::size_t list) const;
    // save(), and in its transaction `count` new members of `owner`'s list `list` written straight to
    // the file without making records (a large import costs the rows, not a record and its bookkeeping
    // each): `fill(index, values)` writes each row's stored values by property index, in a vector
    // reused from row to row; the link to the owner is set here. Afterwards the list counts as not
    // read, so its members (those in memory and the new rows) come from the file when it is next asked
    // for, its counts are asked for again, and the owner counts as touched. Fails as save() fails, with
    // nothing of either written. Throws std::logic_error unless addsRowsUnread.
    using RowFill = std::function<void(std::size_t index, std::vector<PropertyValue>& values)>;
    void saveAddingRows(PersistentModel& owner, std::size_t list, std::size_t count, const RowFill& fill);
    // A wipe of the write-ahead log is still owed (another program kept it; see save()).
    bool logWipeOwed() const { return logWipeOwed_; }

    // The store's write lock from before a check to the save that acts on it, for every
    // check-then-write (a name or key that must not exist yet, a count that becomes an order). Other
    // programs write the same file: taking the lock first (waiting for them within the busy timeout)
    // and then merging what they committed makes the check see the latest commit, and no other
    // writer can commit between the check and the save, so concurrent callers get the answers they
    // would get one after the other. The next save() commits it; leaving the scope without one ends
    // it with nothing written. Throws PersistenceError (storeBusy) when the lock cannot be had, and
    // the refresh's errors.
    //
    // With LockWait::none it does not wait: another writer makes it throw storeBusy at once (a
    // program whose thread must not stall waits elsewhere, see ModelContainer::waitForWriteLock).
    // Opened while one is open, it joins that one: the deletions and writes that take the lock
    // themselves run unchanged inside a caller's, and only the outermost ends it.
    enum class LockWait { withinBusyTimeout, none };
    class WriteTransaction {
    public:
        explicit WriteTransaction(ModelContext& context, LockWait wait = LockWait::withinBusyTimeout);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction&) = delete;
        WriteTransaction& operator=(const WriteTransaction&) = delete;

    private:
        ModelContext& context_;
        bool joined_ = false;
    };
    // A WriteTransaction is open and no save has ended it yet.
    bool inWriteTransaction() const { return writeTransactionOpen_; }

    // Discards every pending change: unsaved inserts leave the context (detached again), deleted
    // records come back, changed properties and links (so also the lists) return to their last saved
    // values, with notifications for what is restored. Tells the change observers (rolledBack).
    void rollback();

    // When another connection (another program) has committed since the last look, merges the store
    // into memory: new rows appear, vanished rows are deleted here too (with the delete rules),
    // changed values replace those that have no unsaved change here. Only the rows that the store's
    // change log names since the last look are read (every row only when the log no longer reaches
    // back that far), so the cost follows what changed, not the size of the store. Tells the change
    // observers (storeChangedExternally) and returns true; returns false when nothing changed. Cheap
    // enough to call on a timer. Throws PersistenceError when the store cannot be read.
    bool refreshIfChangedExternally();

    // A count that moves whenever a record of this context changes in memory: every announced change
    // of a property (a tracked write, a link, a merge of another program's commit, a rollback). With
    // touchedSince, lets a lookup structure built over the records catch up with only what changed.
    std::uint64_t changeCount() const { return journalStart_ + journal_.size(); }
    static constexpr std::size_t touchedReach = 2048;
    // Calls `visit` for every record touched since `count` (a record may come more than once; one that
    // no longer exists is left out). False, calling nothing, when the journal no longer reaches back
    // that far: anything may have changed since. It always reaches back `touchedReach` touches, and
    // to the start of the last merge of other programs' commits however many records that touched.
    bool touchedSince(std::uint64_t count, const std::function<void(PersistentModel&)>& visit) const;

    using ChangeObserver = std::function<void(ModelContextChange)>;
    std::size_t addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(std::size_t token);

    // Test seam: the next save() does all its writes, then fails before committing.
    void failNextSave() { failNextSave_ = true; }

    ModelContainer& container() const { return container_; }

private:
    friend class ModelContainer;
    friend class PersistentModel;

    struct EntityRecords {
        const EntitySchema* schema = nullptr;
        std::map<std::int64_t, std::shared_ptr<PersistentModel>> stored; // persisted and pending deletes
        std::vector<std::shared_ptr<PersistentModel>> inserted;          // pending inserts, in order
        std::vector<std::shared_ptr<PersistentModel>> deleted;           // pending deletes
        // Loaded on demand: rows are read per owning list (or all by a fetch); `stored` then holds
        // those read so far.
        bool onDemand = false;
        bool allLoaded = true;
        std::size_t ownerLink = 0;   // the to-one link to the owner
        std::size_t ownerEntity = 0; // the owner's type
        std::size_t ownerList = 0;   // the owner's list of these records
    };
    using Notifications = PersistentModel::Notifications;
    // The flag of one property in a record's bit sets (changed properties, lists not read yet).
    static constexpr std::uint64_t bit(std::size_t property) { return std::uint64_t{1} << property; }

    ModelContext(ModelContainer& container, detail::StoreTables& tables, const Schema& schema, bool loadListsOnDemand);

    // Reads from the file the members of a list not read yet (loading on demand).
    void loadList(PersistentModel& record, std::size_t property);
    // Reads every row of a type loaded on demand that is not in memory yet.
    void loadAll(std::size_t entity);
    // The lists of a record of `entity` whose members are still only in the file.
    std::uint64_t unloadedListsOf(std::size_t entity) const;

    void forEachLive(const EntitySchema& entity, const std::function<void(const std::shared_ptr<PersistentModel>&)>& visit) const;
    // The live records in memory, without reading any row.
    void forEachInMemory(std::size_t entity, const std::function<void(const std::shared_ptr<PersistentModel>&)>& visit) const;
    // The body of fetchWhereText.
    std::vector<std::shared_ptr<PersistentModel>> recordsWhereText(const EntitySchema& entity, std::size_t property,
                                                                   std::string_view text);
    // The body of fetchMembersWhereText.
    std::vector<std::shared_ptr<PersistentModel>> membersWhereText(PersistentModel& owner, std::size_t list, std::size_t property,
                                                                   const std::vector<std::string>& texts);
    // Puts the members of a list that was not read whole in the order a whole read gives them (by row
    // key, unsaved inserts last, as they came).
    static void keepStoreOrder(PersistentModel& owner, std::size_t list);
    std::size_t entityIndex(const EntitySchema& entity) const;
    EntityRecords& recordsOf(const PersistentModel& record);
    std::vector<CountedGroup> countUnreadRows(std::size_t entity, const std::vector<std::size_t>& properties);
    void countUnreadRowsAhead(std::size_t entity, const std::vector<std::size_t>& properties);
    using CountsByOwner = std::map<std::int64_t, std::vector<CountedGroup>>;
    using KeyRangeByOwner = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;
    // Counts the lists of every owner (or of `owner` alone) of `entity`'s rows through `link`, grouped
    // by `properties`, with the key range of each list counted; in a read transaction of `tables`.
    static void countLists(detail::StoreTables& tables, std::size_t entity, std::size_t link,
                           const std::vector<std::size_t>& properties, std::optional<std::int64_t> owner, CountsByOwner& byOwner,
                           KeyRangeByOwner& keyRangeByOwner);
    // Takes the counts of a read started ahead for these properties, if any, when they match this
    // context's records; false otherwise (that read is dropped either way).
    bool takeCountsAhead(std::size_t entity, const std::vector<std::size_t>& properties, CountsByOwner& byOwner,
                         KeyRangeByOwner& keyRangeByOwner);
    std::vector<std::vector<PropertyValue>> valuesWhereIn(std::size_t entity, std::size_t where, const PropertyValue& value,
                                                          const std::vector<std::size_t>& read);
    // A merge changed the row `key` that was not in memory; it is now in the list of `owner` (0: in no
    // list; none: the row is gone). The counts of that list and of the one it was in are due again.
    void unreadRowChanged(std::size_t entity, std::int64_t key, std::optional<std::int64_t> owner);
    // Anything in the file may have changed: every count of the type is due again.
    void allUnreadChanged(std::size_t entity);

    void noteChanged(PersistentModel& record);
    void noteTouched(PersistentModel& record);
    // Cuts every link of `record` (both ends), then hands each former list member to `onListMember`.
    void unlinkAll(PersistentModel& record, Notifications& notifications,
                   const std::function<void(PersistentModel& member, const PropertyMetadata& list,
                                            std::optional<std::size_t> paired)>& onListMember);
    void deleteRecord(PersistentModel& record, Notifications& notifications);
    void forgetRecord(PersistentModel& record, const std::function<bool(const PersistentModel&)>& rowVanished,
                      Notifications& notifications);
    void dropInserted(PersistentModel& record);
    void restoreSaved(PersistentModel& record, Notifications& notifications);
    // Cuts a record loose from this context in `state` (detached or deleted): no owner, no bookkeeping
    // of unsaved changes; a detached record also loses its row key.
    static void release(PersistentModel& record, ModelState state);

    struct Merge;
    // Runs `read` in one read transaction (one consistent view of every table).
    template <typename Read>
    void readConsistently(Read&& read);
    // Reads every row into memory; unless `initial`, merges it with what is here.
    void load(bool initial);
    // Merges only the rows that the store's change log names since the last look; false (nothing
    // done) when the log cannot tell or reading everything is cheaper.
    bool loadChanges();
    // One stored row (its values by property index, links as row keys) into memory.
    void mergeRow(std::size_t entity, std::int64_t key, std::vector<PropertyValue>& values, Merge& merge);
    void mergeLinks(Merge& merge);
    // Drops records whose rows another program deleted, by entity.
    void forgetVanished(const std::vector<std::vector<std::shared_ptr<PersistentModel>>>& vanished, Notifications& notifications);
    void notifyChangeObservers(ModelContextChange change);
    // The body of save(): `alsoWrite` runs in its transaction after the records' writes, `afterCommit`
    // once the records are saved, before the change observers are told.
    void saveWriting(const std::function<void()>& alsoWrite, const std::function<void()>& afterCommit);
    void endWriteTransaction() noexcept;
    // The record's save takes a stored text out of the store: a text that was not empty becomes
    // empty, or a flag that hides the record's text is set.
    static bool removesStoredText(const PersistentModel& record);
    // Truncates the write-ahead log when a wipe is owed, waiting at most `wait` for other programs.
    void wipeLogIfOwed(std::chrono::milliseconds wait) noexcept;

    ModelContainer& container_;
    detail::StoreTables& tables_;
    std::vector<EntityRecords> entities_;
    std::vector<std::shared_ptr<PersistentModel>> changed_;
    std::int64_t dataVersion_ = 0;
    std::int64_t changeSeen_ = 0; // the last change log entry merged here
    // The last look-up by text whose rows in the file were all in memory already, with the file's
    // version then: asked again before another program commits, the file has no row to add (this
    // context's own saves keep what it holds and the file alike), so the index is not read again.
    struct WholeInMemory {
        std::size_t entity = 0;
        std::size_t property = 0;
        std::string text;
        std::int64_t version = 0;
    };
    std::optional<WholeInMemory> wholeInMemory_;
    bool failNextSave_ = false;
    bool writeTransactionOpen_ = false;
    bool logWipeOwed_ = false;
    std::map<std::size_t, ChangeObserver> changeObservers_;
    std::vector<std::weak_ptr<PersistentModel>> journal_; // records touched, oldest first
    std::uint64_t journalStart_ = 0;                      // the change count of journal_.front()
    // The records the last merge of other programs' commits touched, each once, and the change counts
    // it ran between: a reader that looked before it follows it by what it changed, even when it
    // touched more records than the journal keeps. Kept until the next merge.
    struct LastMerge {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::vector<std::weak_ptr<PersistentModel>> records;
    };
    LastMerge lastMerge_;
    std::optional<std::unordered_set<const PersistentModel*>> mergeTouched_; // while a merge is told
    std::size_t nextObserverToken_ = 1;
    // countUnread's counts, by type and grouped attributes: per owner row key, the groups of its list,
    // and the smallest and largest key of its rows when counted. A row another program changed or
    // deleted was in no list whose range misses its key, so a merge recounts only the lists whose
    // range holds it (rather than knowing every key, which would cost a read of every row's key).
    struct UnreadCounts {
        bool allStale = true;
        std::set<std::int64_t> staleOwners;
        CountsByOwner byOwner;
        KeyRangeByOwner keyRangeByOwner;
    };
    std::map<std::pair<std::size_t, std::vector<std::size_t>>, UnreadCounts> unreadCounts_;
    // Counts of every list read ahead on another connection (countUnreadAhead), with the number of the
    // file's last change when they were read; none when that read failed.
    struct CountsReadAhead {
        std::int64_t lastChange = 0;
        CountsByOwner byOwner;
        KeyRangeByOwner keyRangeByOwner;
    };
    // A read still running is waited for when the context goes (it uses nothing of the context).
    std::map<std::pair<std::size_t, std::vector<std::size_t>>, std::future<std::optional<CountsReadAhead>>> countsAhead_;
    std::uint64_t unreadChangeCount_ = 0;
};

template <typename Record>
std::vector<std::shared_ptr<Record>> ModelContext::fetch(const FetchDescriptor<Record>& descriptor) const {
    std::vector<std::shared_ptr<Record>> result;
    forEachLive(Record::schemaMetadata(), [&](const std::shared_ptr<PersistentModel>& record) {
        const auto& typed = static_cast<const Record&>(*record);
        if (!descriptor.predicate || descriptor.predicate(typed)) result.push_back(std::static_pointer_cast<Record>(record));
    });
    if (!descriptor.sortBy.empty()) {
        std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
            for (const auto& key : descriptor.sortBy) {
                const auto order = key.compare(*a, *b);
                if (order != 0) return order < 0;
            }
            return false;
        });
    }
    if (descriptor.fetchLimit && result.size() > *descriptor.fetchLimit) result.resize(*descriptor.fetchLimit);
    return result;
}

template <typename Record>
std::vector<std::shared_ptr<Record>> ModelContext::fetchWhereText(std::size_t property, std::string_view text) {
    std::vector<std::shared_ptr<Record>> result;
    for (auto& record : recordsWhereText(Record::schemaMetadata(), property, text))
        result.push_back(std::static_pointer_cast<Record>(std::move(record)));
    return result;
}

template <typename Record>
std::vector<std::shared_ptr<Record>> ModelContext::fetchMembersWhereText(const PersistentModel& owner, std::size_t list,
                                                                         std::size_t property,
                                                                         const std::vector<std::string>& texts) {
    std::vector<std::shared_ptr<Record>> result;
    for (auto& record : membersWhereText(const_cast<PersistentModel&>(owner), list, property, texts))
        result.push_back(std::static_pointer_cast<Record>(std::move(record)));
    return result;
}

template <typename Record>
std::vector<std::shared_ptr<Record>> ModelContext::fetchInMemory() const {
    std::vector<std::shared_ptr<Record>> result;
    forEachInMemory(entityIndex(Record::schemaMetadata()), [&](const std::shared_ptr<PersistentModel>& record) {
        result.push_back(std::static_pointer_cast<Record>(record));
    });
    return result;
}

template <typename Record>
std::vector<ModelContext::CountedGroup> ModelContext::countUnread(const std::vector<std::size_t>& properties) {
    return countUnreadRows(entityIndex(Record::schemaMetadata()), properties);
}

template <typename Record>
std::vector<std::vector<PropertyValue>> ModelContext::valuesWhere(std::size_t where, const PropertyValue& value,
                                                                  const std::vector<std::size_t>& read) {
    return valuesWhereIn(entityIndex(Record::schemaMetadata()), where, value, read);
}

template <typename Record>
std::size_t ModelContext::fetchCount(const FetchDescriptor<Record>& descriptor) const {
    std::size_t count = 0;
    if (!descriptor.predicate) {
        // Counting rows in the file changes nothing the context answers.
        const std::size_t entity = entityIndex(Record::schemaMetadata());
        forEachInMemory(entity, [&](const std::shared_ptr<PersistentModel>&) { ++count; });
        for (const auto& group : const_cast<ModelContext*>(this)->countUnreadRows(entity, {})) count += group.count;
        return descriptor.fetchLimit ? std::min(count, *descriptor.fetchLimit) : count;
    }
    forEachLive(Record::schemaMetadata(), [&](const std::shared_ptr<PersistentModel>& record) {
        if (!descriptor.predicate || descriptor.predicate(static_cast<const Record&>(*record))) ++count;
    });
    if (descriptor.fetchLimit) count = std::min(count, *descriptor.fetchLimit);
    return count;
}

} // namespace tolvo
