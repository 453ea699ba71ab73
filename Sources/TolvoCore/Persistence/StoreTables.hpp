#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "TolvoCore/Models/Schema.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo {
class StoredColumns;
}

namespace tolvo::detail {

// The SQL side of the model container, derived from the schema description: one table per record
// type named after it, one column per attribute and per to-one link named after the property, and
// the row's key in "rowid" (the schema keeps `id` free of any uniqueness rule). A to-one link column
// holds the target row's key, with a foreign key that applies the paired list's delete rule.
// Statements are prepared once and reused; every value is bound.
//
// Beside the tables, a change log: triggers add one entry (table, row key) to "StoreChange" for every
// row inserted, updated or deleted, by any writer (another program, an older build, a foreign-key
// cascade alike). Its entries are numbered in commit order, so a reader that knows the number it saw
// last reads only the rows that changed since. Writers keep the log short (pruneChanges); a reader
// that fell further behind than the log reaches reads every row instead.
class StoreTables {
public:
    // Name of the key column of every table.
    static constexpr std::string_view keyColumn = "rowid";
    // Name of the change log's table.
    static constexpr std::string_view changeLogTable = "StoreChange";

    StoreTables(platform::SqliteDatabase& db, const Schema& schema);

    // Creates missing tables and indexes and checks that existing tables carry every column.
    // Throws PersistenceError (incompatibleStore) or platform::SqliteError.
    void prepareSchema();
    // Prepares the statements over the tables as they are, which prepareSchema does once it has made
    // them: all that a connection needs that only reads a store another connection opened.
    void prepareStatements();

    struct Row {
        std::int64_t key = 0;
        // By property index: attributes as their values, to-one links as the target row's key
        // (std::int64_t) or absent; to-many slots stay absent.
        std::vector<PropertyValue> values;
    };
    // Calls `visit` for every row of the entity's table, in key order. The row is reused.
    void readAll(std::size_t entity, const std::function<void(Row&)>& visit);
    // Calls `visit` for every row whose to-one link `property` holds `target`, in key order.
    void readLinkedTo(std::size_t entity, std::size_t property, std::int64_t target, const std::function<void(Row&)>& visit);
    // Calls `visit(key, target)` for every row whose text column `property` holds exactly `text`, in no
    // set order, with the target row's key of its to-one link `link` (0 when the row links nowhere).
    // Only the two keys are read, so a look-up that matches many rows builds none of them; and none
    // are sorted (the index gives them by target, then key), which at 100,000 rows costs more than
    // reading them.
    void readKeysWhereText(std::size_t entity, std::size_t property, std::string_view text, std::size_t link,
                           const std::function<void(std::int64_t key, std::int64_t target)>& visit);
    // Calls `visit(key)` for every row whose to-one link `link` holds `owner` and whose text column
    // `property` holds exactly `text`, in key order: an indexed look-up when the entity declares the
    // pair among its lookupsWithinOwner.
    void readKeysOfOwnerWhereText(std::size_t entity, std::size_t link, std::int64_t owner, std::size_t property,
                                  std::string_view text, const std::function<void(std::int64_t key)>& visit);
    // Calls `visit` for every row whose to-one link `link` holds `target`, in key order, with the
    // columns of `properties` (column i: properties[i]) as they lie in the file.
    void readLinkedColumns(std::size_t entity, std::size_t link, std::int64_t target, const std::vector<std::size_t>& properties,
                           const std::function<void(const StoredColumns&)>& visit);
    // Reads the row with this key into `row`; false when the table has none.
    bool readOne(std::size_t entity, std::int64_t key, Row& row);

    // The rows that link through the to-one `link` to some row, in groups of equal target and equal
    // values of `properties`: calls `visit(target, values, count)` once per group, `values` in the
    // order of `properties`. All linked rows, or only those of `target` when given; rows that link
    // nowhere are left out. Only the grouped columns are read: nothing is built per row.
    using GroupVisit = std::function<void(std::int64_t target, std::vector<PropertyValue>& values, std::int64_t count)>;
    void countGrouped(std::size_t entity, std::size_t link, const std::vector<std::size_t>& properties,
                      std::optional<std::int64_t> target, const GroupVisit& visit);
    // The smallest and the largest key of the rows that link through `link` to `target`, none when no
    // row does: two look-ups in the link's index, however many rows there are.
    std::optional<std::pair<std::int64_t, std::int64_t>> keyRangeOfLink(std::size_t entity, std::size_t link,
                                                                        std::int64_t target);
    // Calls `visit(key, target, values)` for every row whose column `where` holds `value` (an absent
    // value: NULL), in key order, with the target of its link `link` (0: none) and the values of
    // `properties` in their order.
    using WhereVisit = std::function<void(std::int64_t key, std::int64_t target, std::vector<PropertyValue>& values)>;
    void readWhere(std::size_t entity, std::size_t where, const PropertyValue& value, std::size_t link,
                   const std::vector<std::size_t>& properties, const WhereVisit& visit);

    // The number of the last change logged (0 when none ever was).
    std::int64_t lastChange();
    // Calls `visit(entity, key)` for every change numbered after `after`, oldest first, and returns
    // false without calling it when the log no longer reaches back to `after` (entries were pruned).
    bool readChangesAfter(std::int64_t after, const std::function<void(std::size_t entity, std::int64_t key)>& visit);
    // Drops all but the newest `keep` entries of the log.
    void pruneChanges(std::int64_t keep);

    // The row key of a link's target, for writing link columns.
    using KeyOf = std::function<std::int64_t(const PersistentModel&)>;
    std::int64_t insert(std::size_t entity, const PersistentModel& record, const KeyOf& keyOf);
    // Inserts `count` rows that no record stands for: `fill(index, values)` writes each row's values by
    // property index as a Row holds them (to-one links as the target row's key, or absent). `values`
    // is the same vector for every row, so what fill leaves in it stays for the next one.
    using RowFill = std::function<void(std::size_t index, std::vector<PropertyValue>& values)>;
    void insertRows(std::size_t entity, std::size_t count, const RowFill& fill);
    // Writes the properties whose bits are set in `properties`. Returns false when the row is gone.
    bool update(std::size_t entity, const PersistentModel& record, std::int64_t key, std::uint64_t properties,
                const KeyOf& keyOf);
    void remove(std::size_t entity, std::int64_t key);

    // Changes whenever another connection commits (PRAGMA data_version).
    std::int64_t dataVersion();

    // A write transaction that waits for other writers (within the busy timeout).
    void begin();
    // The same without waiting: fails at once (busy) while another connection writes. `busyTimeout`
    // is the connection's own, restored afterwards.
    void beginWithoutWaiting(std::chrono::milliseconds busyTimeout);
    void commit();
    void rollback() noexcept;
    // Copies the write-ahead log into the main file and truncates it, waiting at most `wait` for
    // other connections; false, throwing nothing, when they kept frames in it.
    bool truncateLog(std::chrono::milliseconds wait) { return db_.checkpointAndTruncateLog(wait); }
    // A read transaction: one consistent view of every table while the store loads. Inside a write
    // transaction that view is already there: nothing is begun, and endRead leaves it open.
    void beginRead();
    void endRead() noexcept;

private:
    struct Table {
        const EntitySchema* schema = nullptr;
        std::vector<std::size_t> columns; // stored properties, in declaration order
        platform::SqliteStatement select;
        platform::SqliteStatement selectOne;
        platform::SqliteStatement insert;
        platform::SqliteStatement remove;
        std::unordered_map<std::uint64_t, platform::SqliteStatement> updates;    // by set of properties
        std::unordered_map<std::size_t, platform::SqliteStatement> selectLinked; // by link property
    };

    void bind(platform::SqliteStatement& statement, int parameter, const EntitySchema& schema, std::size_t property,
              const PersistentModel& record, const KeyOf& keyOf);
    // A statement made from its text the first time it is asked for, reused after.
    platform::SqliteStatement& prepared(const std::string& sql);
    Table& table(std::size_t entity);
    // Creates the lookupsWithinOwner indexes and those of attributes marked `indexed` that `existing`
    // (names in the file) lacks; a file that cannot take them now opens without them.
    void createLookupIndexes(const std::set<std::string>& existing);
    void readRows(Table& t, platform::SqliteStatement& statement, Row& row, const std::function<void(Row&)>& visit);

    platform::SqliteDatabase& db_;
    const Schema& schema_;
    std::vector<Table> tables_;
    platform::SqliteStatement begin_, beginRead_, commit_, rollback_, dataVersion_;
    platform::SqliteStatement lastChange_, oldestChange_, changesAfter_, pruneChanges_;
    std::unordered_map<std::string, platform::SqliteStatement> preparedBySql_;
    bool readInsideWrite_ = false;
};

} // namespace tolvo::detail
