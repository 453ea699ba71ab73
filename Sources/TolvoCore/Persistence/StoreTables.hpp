#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "TolvoCore/Models/Schema.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo::detail {

// The SQL side of the model container, derived from the schema description: one table per record
// type named after it, one column per attribute and per to-one link named after the property, and
// the row's key in "rowid" (the schema keeps `id` free of any uniqueness rule). A to-one link column
// holds the target row's key, with a foreign key that applies the paired list's delete rule.
// Statements are prepared once and reused; every value is bound.
class StoreTables {
public:
    // Name of the key column of every table.
    static constexpr std::string_view keyColumn = "rowid";

    StoreTables(platform::SqliteDatabase& db, const Schema& schema);

    // Creates missing tables and indexes and checks that existing tables carry every column.
    // Throws PersistenceError (incompatibleStore) or platform::SqliteError.
    void prepareSchema();

    struct Row {
        std::int64_t key = 0;
        // By property index: attributes as their values, to-one links as the target row's key
        // (std::int64_t) or absent; to-many slots stay absent.
        std::vector<PropertyValue> values;
    };
    // Calls `visit` for every row of the entity's table, in key order. The row is reused.
    void readAll(std::size_t entity, const std::function<void(Row&)>& visit);

    // The row key of a link's target, for writing link columns.
    using KeyOf = std::function<std::int64_t(const PersistentModel&)>;
    std::int64_t insert(std::size_t entity, const PersistentModel& record, const KeyOf& keyOf);
    // Writes the properties whose bits are set in `properties`. Returns false when the row is gone.
    bool update(std::size_t entity, const PersistentModel& record, std::int64_t key, std::uint64_t properties,
                const KeyOf& keyOf);
    void remove(std::size_t entity, std::int64_t key);

    // Changes whenever another connection commits (PRAGMA data_version).
    std::int64_t dataVersion();

    // A write transaction that waits for other writers (within the busy timeout).
    void begin();
    void commit();
    void rollback() noexcept;
    // A read transaction: one consistent view of every table while the store loads. Inside a write
    // transaction that view is already there: nothing is begun, and endRead leaves it open.
    void beginRead();
    void endRead() noexcept;

private:
    struct Table {
        const EntitySchema* schema = nullptr;
        std::vector<std::size_t> columns;  // stored properties, in declaration order
        platform::SqliteStatement select;
        platform::SqliteStatement insert;
        platform::SqliteStatement remove;
        std::unordered_map<std::uint64_t, platform::SqliteStatement> updates;  // by set of properties
    };

    void bind(platform::SqliteStatement& statement, int parameter, const EntitySchema& schema, std::size_t property,
              const PersistentModel& record, const KeyOf& keyOf);
    Table& table(std::size_t entity);

    platform::SqliteDatabase& db_;
    const Schema& schema_;
    std::vector<Table> tables_;
    platform::SqliteStatement begin_, beginRead_, commit_, rollback_, dataVersion_;
    bool readInsideWrite_ = false;
};

} // namespace tolvo::detail
