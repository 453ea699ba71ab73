/*
 * Maps the schema's entities onto SQLite tables: one table per entity with an integer key column,
 * one column per non-list property, a foreign-key column per to-one link, plus a change log that
 * triggers fill on every write. prepareSchema must run before anything else. It creates what is
 * missing in one write transaction, checks that every stored property has a column, adds lookup
 * indexes, and only then prepares the per-entity statements. Readers bind, step and hand each row
 * to a visitor, resetting the statement however the loop ends. begin, beginRead, commit and
 * rollback give callers the transactions around these calls, and readChangesAfter lets a
 * connection catch up on others' writes by change-log number.
 */
#include "TolvoCore/Persistence/StoreTables.hpp"

#include "TolvoCore/Persistence/ModelContext.hpp"

#include <set>
#include <stdexcept>
#include <string>

#include "TolvoCore/Persistence/PersistenceError.hpp"

namespace tolvo::detail {

using platform::quoteSqlIdentifier;
using platform::SqliteStatement;

namespace {

// Lists (to-many) have no column; the other side's to-one column carries the link.
bool isStored(const PropertyMetadata& property) { return !property.isToMany(); }

// Returns the SQL column clause for property index in entity; required kinds are NOT NULL, while
// optional text and links may be NULL.
std::string columnDefinition(const EntitySchema& entity, std::size_t index) {
    const auto& property = entity[index];
    std::string definition = quoteSqlIdentifier(property.name);
    switch (property.kind) {
    case PropertyKind::uuid:
    case PropertyKind::text: return definition + " TEXT NOT NULL";
    case PropertyKind::optionalText: return definition + " TEXT";
    case PropertyKind::boolean:
    case PropertyKind::integer: return definition + " INTEGER NOT NULL";
    case PropertyKind::dateTime: return definition + " REAL NOT NULL";
    case PropertyKind::toOne: {
        const EntitySchema& target = property.destination();
        // The row goes with its target when the target's list cascades, else only loses the link.
        const auto paired = entity.pairedProperty(index);
        // Looks at the paired list on the target: only when that list's delete rule is cascade
        // does deleting the target delete this row; otherwise the link column is set to NULL.
        const bool cascade = paired && target[*paired].deleteRule() == DeleteRule::cascade;
        return definition + " INTEGER REFERENCES " + quoteSqlIdentifier(target.name) + "(" +
               quoteSqlIdentifier(StoreTables::keyColumn) + ") ON DELETE " + (cascade ? "CASCADE" : "SET NULL");
    }
    case PropertyKind::toMany: break;
    }
    // Only reached for a to-many property, which callers filter out with isStored.
    throw std::logic_error("a list is not a column");
}

// An unparsable text yields a default Uuid instead of failing the read.
Uuid uuidColumn(const SqliteStatement& statement, int column) {
    // A malformed identifier written by some other tool must not make the whole store unreadable.
    auto id = Uuid::parse(statement.columnText(column));
    return id ? *id : Uuid();
}

// Converts column of the current row to the PropertyValue alternative that kind expects; NULL
// optional text and NULL links become monostate, and a present link is the target's row key.
PropertyValue readColumn(const SqliteStatement& statement, int column, PropertyKind kind) {
    switch (kind) {
    case PropertyKind::uuid: return uuidColumn(statement, column);
    case PropertyKind::text: return std::string(statement.columnText(column));
    case PropertyKind::optionalText:
        if (statement.isNull(column)) return std::monostate{};
        return std::string(statement.columnText(column));
    case PropertyKind::boolean: return statement.columnInt64(column) != 0;
    case PropertyKind::integer: return statement.columnInt64(column);
    case PropertyKind::dateTime: return dateTimeFromSecondsSince1970(statement.columnDouble(column));
    case PropertyKind::toOne:
        if (statement.isNull(column)) return std::monostate{};
        return statement.columnInt64(column);
    case PropertyKind::toMany: break;
    }
    return std::monostate{};
}

// Leaves a reused statement ready for its next use, however the reading ends.
struct ResetOnExit {
    // A reference, so the statement must outlive this guard; the destructor runs on return and on
    // exceptions thrown by visitors.
    SqliteStatement& statement;
    ~ResetOnExit() { statement.reset(); }
};

// A text as an SQL literal, for the table names that triggers write into the log (DDL takes no
// bound values; the names are the schema's own).
std::string textLiteral(std::string_view text) {
    std::string literal = "'";
    // Doubles every single quote: "it's" becomes 'it''s'.
    for (const char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

// A value as the store's column holds it (identifiers as upper-case text, flags as 0 or 1, dates as
// seconds since 1970).
void bindValue(SqliteStatement& statement, int parameter, const PropertyValue& value) {
    // A monostate (or any alternative not tested here) binds NULL, which is how an absent optional
    // text is written.
    if (const auto* id = std::get_if<Uuid>(&value))
        statement.bindText(parameter, id->uuidString());
    else if (const auto* text = std::get_if<std::string>(&value))
        statement.bindText(parameter, *text);
    else if (const auto* flag = std::get_if<bool>(&value))
        statement.bindInt64(parameter, *flag ? 1 : 0);
    else if (const auto* number = std::get_if<std::int64_t>(&value))
        statement.bindInt64(parameter, *number);
    else if (const auto* date = std::get_if<DateTime>(&value))
        statement.bindDouble(parameter, secondsSince1970(*date));
    else
        statement.bindNull(parameter);
}

// For an entity named Item and event "Insert" this gives "Item_logInsert"; prepareSchema looks for
// these names to decide whether anything is missing.
std::string triggerName(const EntitySchema& entity, std::string_view event) {
    return std::string(entity.name) + "_log" + std::string(event);
}

// The statements that make every write of the entity's rows leave an entry in the change log.
std::vector<std::string> changeLogTriggers(const EntitySchema& entity) {
    const std::string table = quoteSqlIdentifier(entity.name);
    const std::string key = quoteSqlIdentifier(StoreTables::keyColumn);
    const std::string log = "INSERT INTO " + quoteSqlIdentifier(StoreTables::changeLogTable) + " (\"entity\", \"key\") ";
    const std::string name = textLiteral(entity.name);
    auto trigger = [&](std::string_view event, std::string_view when, const std::string& body) {
        return "CREATE TRIGGER IF NOT EXISTS " + quoteSqlIdentifier(triggerName(entity, event)) + " AFTER " + std::string(when) +
               " ON " + table + " BEGIN " + body + " END";
    };
    // An update logs the new key and, only when the key itself changed, the old key too, so a
    // reader of the log sees both rows touched. Inserts log NEW and deletes log OLD.
    return {
        trigger("Insert", "INSERT", log + "VALUES (" + name + ", NEW." + key + ");"),
        trigger("Update", "UPDATE",
                log + "VALUES (" + name + ", NEW." + key + "); " + log + "SELECT " + name + ", OLD." + key + " WHERE OLD." + key +
                    " <> NEW." + key + ";"),
        trigger("Delete", "DELETE", log + "VALUES (" + name + ", OLD." + key + ");"),
    };
}

} // namespace

// Holds references only; the database and schema must outlive this object.
StoreTables::StoreTables(platform::SqliteDatabase& db, const Schema& schema) : db_(db), schema_(schema) {}

void StoreTables::prepareSchema() {
    std::set<std::string> existing;
    {
        auto statement = db_.prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger', 'index')");
        while (statement.step()) existing.emplace(statement.columnText(0));
    }

    // One missing piece (the log table, an entity table or any of its three triggers) is enough to
    // run the whole creation pass; every statement in it uses IF NOT EXISTS, so parts that already
    // exist are left alone.
    bool missing = !existing.contains(std::string(changeLogTable));
    for (const auto* entity : schema_.entities) {
        missing = missing || !existing.contains(std::string(entity->name));
        for (const std::string_view event : {"Insert", "Update", "Delete"})
            missing = missing || !existing.contains(triggerName(*entity, event));
    }
    if (missing) {
        // IMMEDIATE takes the write lock before the first CREATE, so two programs opening a new
        // file at once do not interleave their schema changes.
        db_.execute("BEGIN IMMEDIATE");
        try {
            db_.execute("CREATE TABLE IF NOT EXISTS " + quoteSqlIdentifier(changeLogTable) + " (" +
                        quoteSqlIdentifier(keyColumn) + " INTEGER PRIMARY KEY AUTOINCREMENT, \"entity\" TEXT NOT NULL, " +
                        "\"key\" INTEGER NOT NULL)");
            for (const auto* entity : schema_.entities) {
                std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteSqlIdentifier(entity->name) + " (" +
                                  quoteSqlIdentifier(keyColumn) + " INTEGER PRIMARY KEY";
                for (std::size_t i = 0; i < entity->properties.size(); ++i)
                    if (isStored((*entity)[i])) sql += ", " + columnDefinition(*entity, i);
                db_.execute(sql + ")");
                for (const auto& property : entity->properties) {
                    if (!property.isToOne()) continue;
                    // Deleting a target looks its rows up by this column.
                    db_.execute("CREATE INDEX IF NOT EXISTS " +
                                quoteSqlIdentifier(std::string(entity->name) + "_" + std::string(property.name)) + " ON " +
                                quoteSqlIdentifier(entity->name) + "(" + quoteSqlIdentifier(property.name) + ")");
                }
                for (const auto& trigger : changeLogTriggers(*entity)) db_.execute(trigger);
            }
            db_.execute("COMMIT");
        } catch (...) {
            // Statements are not prepared yet at this point, so rollback falls back to executing
            // ROLLBACK directly.
            rollback();
            throw;
        }
    }

    // Checks only that every stored property has a column; extra columns in the file are ignored.
    // A missing column turns into incompatibleStore instead of a failure when statements are
    // prepared.
    for (const auto* entity : schema_.entities) {
        std::set<std::string> columns;
        auto info = db_.prepare("PRAGMA table_info(" + quoteSqlIdentifier(entity->name) + ")");
        while (info.step()) columns.emplace(info.columnText(1));
        for (const auto& property : entity->properties) {
            if (isStored(property) && !columns.contains(std::string(property.name)))
                throw PersistenceError(PersistenceError::Kind::incompatibleStore,
                                       "the table " + std::string(entity->name) + " has no column " + std::string(property.name));
        }
    }

    // Runs after the tables exist and before statements are prepared; existing is the list read
    // before any creation, and IF NOT EXISTS covers anything made since.
    createLookupIndexes(existing);
    prepareStatements();
}

// Prepares one set of row statements per entity, in schema order, so tables_ indices equal entity
// indices. Each table's columns record which property index sits at each SELECT column from 1 on,
// because column 0 is always the key.
void StoreTables::prepareStatements() {
    tables_.clear();
    for (const auto* entity : schema_.entities) {
        Table table;
        table.schema = entity;
        std::string names, placeholders;
        for (std::size_t i = 0; i < entity->properties.size(); ++i) {
            if (!isStored((*entity)[i])) continue;
            table.columns.push_back(i);
            names += (names.empty() ? "" : ", ") + quoteSqlIdentifier((*entity)[i].name);
            placeholders += placeholders.empty() ? "?" : ", ?";
        }
        const std::string name = quoteSqlIdentifier(entity->name);
        const std::string key = quoteSqlIdentifier(keyColumn);
        // ORDER BY key gives readAll rows in insertion order of their keys.
        table.select = db_.prepare("SELECT " + key + ", " + names + " FROM " + name + " ORDER BY " + key);
        table.selectOne = db_.prepare("SELECT " + key + ", " + names + " FROM " + name + " WHERE " + key + " = ?");
        table.insert = db_.prepare("INSERT INTO " + name + " (" + names + ") VALUES (" + placeholders + ")");
        table.remove = db_.prepare("DELETE FROM " + name + " WHERE " + key + " = ?");
        tables_.push_back(std::move(table));
    }
    begin_ = db_.prepare("BEGIN IMMEDIATE");
    beginRead_ = db_.prepare("BEGIN");
    commit_ = db_.prepare("COMMIT");
    rollback_ = db_.prepare("ROLLBACK");
    dataVersion_ = db_.prepare("PRAGMA data_version");
    const std::string log = quoteSqlIdentifier(changeLogTable);
    const std::string key = quoteSqlIdentifier(keyColumn);
    // Reads the AUTOINCREMENT counter, not the table, so the last change number survives pruning;
    // there is no row before the first log insert.
    lastChange_ = db_.prepare("SELECT seq FROM sqlite_sequence WHERE name = " + textLiteral(changeLogTable));
    oldestChange_ = db_.prepare("SELECT min(" + key + ") FROM " + log);
    changesAfter_ = db_.prepare("SELECT \"entity\", \"key\" FROM " + log + " WHERE " + key + " > ? ORDER BY " + key);
    // Keeps the newest keep entries by number: with a maximum of 500 and keep 100, entries up to
    // 400 go. On an empty log max is NULL, the comparison is never true, and nothing is deleted.
    pruneChanges_ = db_.prepare("DELETE FROM " + log + " WHERE " + key + " <= (SELECT max(" + key + ") FROM " + log + ") - ?");
}

namespace {

// For a lookup pair (a, b) on entity Item this gives Item_a_b, the name checked against existing.
std::string lookupIndexName(const EntitySchema& entity, const std::pair<std::size_t, std::size_t>& lookup) {
    return std::string(entity.name) + "_" + std::string(entity[lookup.first].name) + "_" +
           std::string(entity[lookup.second].name);
}

} // namespace

// Gathers the index statements still absent from existing and runs them in one write transaction,
// or does nothing when none is missing.
void StoreTables::createLookupIndexes(const std::set<std::string>& existing) {
    std::vector<std::string> statements;
    for (const auto* entity : schema_.entities) {
        for (const auto& lookup : entity->lookupsWithinOwner)
            if (const auto name = lookupIndexName(*entity, lookup); !existing.contains(name))
                statements.push_back("CREATE INDEX IF NOT EXISTS " + quoteSqlIdentifier(name) + " ON " +
                                     quoteSqlIdentifier(entity->name) + "(" + quoteSqlIdentifier((*entity)[lookup.first].name) +
                                     ", " + quoteSqlIdentifier((*entity)[lookup.second].name) + ")");
        // An attribute marked `indexed` is counted and read by its owner's link: the links come along
        // so that those counts read the index alone.
        std::string links;
        // Collects every to-one column, as ", name" items, to append after each indexed attribute.
        for (const auto& property : entity->properties)
            if (property.isToOne()) links += ", " + quoteSqlIdentifier(property.name);
        for (const auto& property : entity->properties)
            if (const std::string name = std::string(entity->name) + "_" + std::string(property.name);
                property.indexed && !existing.contains(name))
                statements.push_back("CREATE INDEX IF NOT EXISTS " + quoteSqlIdentifier(name) + " ON " +
                                     quoteSqlIdentifier(entity->name) + "(" + quoteSqlIdentifier(property.name) + links + ")");
    }
    // Skipping here avoids taking the write lock when the file already has every index.
    if (statements.empty()) return;
    // A file written before these indexes existed gains them once. They only make look-ups faster:
    // a file that cannot take them now (another program holding the write lock past the busy
    // timeout, a read-only copy) opens without them, answers the same, and the next opening tries again.
    try {
        db_.execute("BEGIN IMMEDIATE");
        for (const auto& statement : statements) db_.execute(statement);
        db_.execute("COMMIT");
    } catch (const platform::SqliteError&) {
        rollback();
    }
}

// at() throws out_of_range for an index beyond the schema's entities instead of reading past
// tables_.
StoreTables::Table& StoreTables::table(std::size_t entity) { return tables_.at(entity); }

// Shared by readAll and readLinkedTo. row is reused for every result: each stored column is
// overwritten per row and list slots stay monostate, so a visitor must copy what it keeps before
// returning.
void StoreTables::readRows(Table& t, SqliteStatement& statement, Row& row, const std::function<void(Row&)>& visit) {
    // Sizes the values to all properties, so row.values can be indexed by property index even
    // though lists have no column.
    row.values.assign(t.schema->properties.size(), std::monostate{});
    ResetOnExit resetOnExit{statement};
    while (statement.step()) {
        row.key = statement.columnInt64(0);
        int column = 1;
        for (const std::size_t property : t.columns)
            row.values[property] = readColumn(statement, column++, (*t.schema)[property].kind);
        visit(row);
    }
}

// Visits every row of the entity in key order through the prepared SELECT.
void StoreTables::readAll(std::size_t entity, const std::function<void(Row&)>& visit) {
    auto& t = table(entity);
    Row row;
    readRows(t, t.select, row, visit);
}

// Visits the entity's rows whose link property points at the target key, in key order. The
// statement is prepared on first use per link property and kept in selectLinked.
void StoreTables::readLinkedTo(std::size_t entity, std::size_t property, std::int64_t target,
                               const std::function<void(Row&)>& visit) {
    auto& t = table(entity);
    auto found = t.selectLinked.find(property);
    if (found == t.selectLinked.end()) {
        std::string names;
        for (const std::size_t column : t.columns) names += ", " + quoteSqlIdentifier((*t.schema)[column].name);
        const std::string key = quoteSqlIdentifier(keyColumn);
        // The link's index holds the rows of one target in key order.
        found = t.selectLinked
                    .emplace(property,
                             db_.prepare("SELECT " + key + names + " FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                                         quoteSqlIdentifier((*t.schema)[property].name) + " = ? ORDER BY " + key))
                    .first;
    }
    // Bound before readRows, which resets the statement when it finishes.
    found->second.bindInt64(1, target);
    Row row;
    readRows(t, found->second, row, visit);
}

// Visits the key and the link's target key of each row whose property equals text; a NULL link is
// reported as target 0.
void StoreTables::readKeysWhereText(std::size_t entity, std::size_t property, std::string_view text, std::size_t link,
                                    const std::function<void(std::int64_t key, std::int64_t target)>& visit) {
    auto& t = table(entity);
    const std::string key = quoteSqlIdentifier(keyColumn);
    auto& statement =
        prepared("SELECT " + key + ", " + quoteSqlIdentifier((*t.schema)[link].name) + " FROM " +
                 quoteSqlIdentifier(t.schema->name) + " WHERE " + quoteSqlIdentifier((*t.schema)[property].name) + " = ?");
    ResetOnExit resetOnExit{statement};
    statement.bindText(1, text);
    while (statement.step()) visit(statement.columnInt64(0), statement.isNull(1) ? 0 : statement.columnInt64(1));
}

// Visits, in key order, the keys of the owner's rows (link equal to owner) whose property equals
// text; the lookup indexes cover this pair.
void StoreTables::readKeysOfOwnerWhereText(std::size_t entity, std::size_t link, std::int64_t owner, std::size_t property,
                                           std::string_view text, const std::function<void(std::int64_t key)>& visit) {
    auto& t = table(entity);
    const std::string key = quoteSqlIdentifier(keyColumn);
    auto& statement = prepared("SELECT " + key + " FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                               quoteSqlIdentifier((*t.schema)[link].name) + " = ? AND " +
                               quoteSqlIdentifier((*t.schema)[property].name) + " = ? ORDER BY " + key);
    ResetOnExit resetOnExit{statement};
    statement.bindInt64(1, owner);
    statement.bindText(2, text);
    while (statement.step()) visit(statement.columnInt64(0));
}

// Reads only the chosen properties of the rows linked to target, in key order, handing the visitor
// a StoredColumns view instead of converted values.
void StoreTables::readLinkedColumns(std::size_t entity, std::size_t link, std::int64_t target,
                                    const std::vector<std::size_t>& properties,
                                    const std::function<void(const StoredColumns&)>& visit) {
    auto& t = table(entity);
    const std::string key = quoteSqlIdentifier(keyColumn);
    std::string columns = key;
    for (const std::size_t property : properties) columns += ", " + quoteSqlIdentifier((*t.schema)[property].name);
    auto& statement = prepared("SELECT " + columns + " FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                               quoteSqlIdentifier((*t.schema)[link].name) + " = ? ORDER BY " + key);
    ResetOnExit resetOnExit{statement};
    statement.bindInt64(1, target);
    // The view starts at column 1, after the key, so its index i is the position in properties. It
    // reads the statement's current row, so it is valid only inside visit.
    const StoredColumns row(statement, 1);
    while (statement.step()) visit(row);
}

// Fills row with the record whose key matches and returns true, or returns false when there is
// none, leaving the values all monostate.
bool StoreTables::readOne(std::size_t entity, std::int64_t key, Row& row) {
    auto& t = table(entity);
    row.values.assign(t.schema->properties.size(), std::monostate{});
    ResetOnExit resetOnExit{t.selectOne};
    t.selectOne.bindInt64(1, key);
    if (!t.selectOne.step()) return false;
    row.key = t.selectOne.columnInt64(0);
    int column = 1;
    for (const std::size_t property : t.columns)
        row.values[property] = readColumn(t.selectOne, column++, (*t.schema)[property].kind);
    return true;
}

// Caches one prepared statement per SQL text, so the dynamic queries are compiled once and reused
// on later calls with the same arguments.
SqliteStatement& StoreTables::prepared(const std::string& sql) {
    auto found = preparedBySql_.find(sql);
    if (found == preparedBySql_.end()) found = preparedBySql_.emplace(sql, db_.prepare(sql)).first;
    return found->second;
}

// Counts rows per link target and per combination of the chosen properties. With a target only
// that owner's rows count; without one every row that has a link counts. The visitor gets the
// target key, the group's values and its count.
void StoreTables::countGrouped(std::size_t entity, std::size_t link, const std::vector<std::size_t>& properties,
                               std::optional<std::int64_t> target, const GroupVisit& visit) {
    auto& t = table(entity);
    const std::string linkColumn = quoteSqlIdentifier((*t.schema)[link].name);
    std::string columns = linkColumn;
    for (const std::size_t property : properties) columns += ", " + quoteSqlIdentifier((*t.schema)[property].name);
    auto& statement = prepared("SELECT " + columns + ", count(*) FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                               linkColumn + (target ? " = ?" : " IS NOT NULL") + " GROUP BY " + columns);
    ResetOnExit resetOnExit{statement};
    if (target) statement.bindInt64(1, *target);
    std::vector<PropertyValue> values(properties.size());
    // The link sits in column 0 and the properties in 1..n, so the count follows them: with two
    // properties it is column 3.
    const int countColumn = static_cast<int>(properties.size()) + 1;
    while (statement.step()) {
        for (std::size_t i = 0; i < properties.size(); ++i)
            values[i] = readColumn(statement, static_cast<int>(i) + 1, (*t.schema)[properties[i]].kind);
        visit(statement.columnInt64(0), values, statement.columnInt64(countColumn));
    }
}

// Returns the smallest and largest key among the rows linked to target, or nothing when there are
// none.
std::optional<std::pair<std::int64_t, std::int64_t>> StoreTables::keyRangeOfLink(std::size_t entity, std::size_t link,
                                                                                 std::int64_t target) {
    auto& t = table(entity);
    const std::string key = quoteSqlIdentifier(keyColumn);
    // One bound in each sub-select: an aggregate of both would scan the target's rows.
    const std::string rows = " FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                             quoteSqlIdentifier((*t.schema)[link].name) + " = ?1 ORDER BY " + key;
    auto& statement = prepared("SELECT (SELECT " + key + rows + " LIMIT 1), (SELECT " + key + rows + " DESC LIMIT 1)");
    ResetOnExit resetOnExit{statement};
    statement.bindInt64(1, target);
    // Both sub-selects yield NULL for a target with no rows, so checking the first one is enough.
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return std::pair(statement.columnInt64(0), statement.columnInt64(1));
}

// Visits key, link target (0 when NULL) and the chosen properties of every row whose where
// property equals value, in key order.
void StoreTables::readWhere(std::size_t entity, std::size_t where, const PropertyValue& value, std::size_t link,
                            const std::vector<std::size_t>& properties, const WhereVisit& visit) {
    auto& t = table(entity);
    const std::string key = quoteSqlIdentifier(keyColumn);
    std::string columns = key + ", " + quoteSqlIdentifier((*t.schema)[link].name);
    for (const std::size_t property : properties) columns += ", " + quoteSqlIdentifier((*t.schema)[property].name);
    // A monostate value is matched with IS NULL, since = NULL matches no row; the two forms are
    // different SQL texts and so get separate cached statements.
    const bool absent = std::holds_alternative<std::monostate>(value);
    auto& statement = prepared("SELECT " + columns + " FROM " + quoteSqlIdentifier(t.schema->name) + " WHERE " +
                               quoteSqlIdentifier((*t.schema)[where].name) + (absent ? " IS NULL" : " = ?") + " ORDER BY " + key);
    ResetOnExit resetOnExit{statement};
    if (!absent) bindValue(statement, 1, value);
    std::vector<PropertyValue> values(properties.size());
    while (statement.step()) {
        for (std::size_t i = 0; i < properties.size(); ++i)
            values[i] = readColumn(statement, static_cast<int>(i) + 2, (*t.schema)[properties[i]].kind);
        visit(statement.columnInt64(0), statement.isNull(1) ? 0 : statement.columnInt64(1), values);
    }
}

// Gives 0 when the log has never received an entry.
std::int64_t StoreTables::lastChange() {
    ResetOnExit resetOnExit{lastChange_};
    return lastChange_.step() ? lastChange_.columnInt64(0) : 0;
}

// Returns false when the changes after the given number can no longer be listed in full, so the
// caller must read everything again. Otherwise it visits each logged entity index and key after
// that number, in log order, and returns true.
bool StoreTables::readChangesAfter(std::int64_t after, const std::function<void(std::size_t entity, std::int64_t key)>& visit) {
    const std::int64_t last = lastChange();
    if (last < after) return false; // the log was recreated: its numbers mean nothing here
    if (last == after) return true;
    {
        ResetOnExit resetOnExit{oldestChange_};
        // Entries after after must start at after + 1; with after 10 and an oldest entry of 12,
        // entry 11 was pruned and the list would be incomplete. An empty log with last above after
        // is also incomplete.
        if (!oldestChange_.step() || oldestChange_.isNull(0) || oldestChange_.columnInt64(0) > after + 1) return false;
    }
    ResetOnExit resetOnExit{changesAfter_};
    changesAfter_.bindInt64(1, after);
    while (changesAfter_.step()) {
        const std::string_view name = changesAfter_.columnText(0);
        // Maps the logged table name back to an entity index; a name the schema does not know is
        // skipped.
        for (std::size_t e = 0; e < tables_.size(); ++e) {
            if (tables_[e].schema->name != name) continue;
            visit(e, changesAfter_.columnInt64(1));
            break;
        }
    }
    return true;
}

// keep is how many of the newest numbers survive; see pruneChanges_.
void StoreTables::pruneChanges(std::int64_t keep) {
    ResetOnExit resetOnExit{pruneChanges_};
    pruneChanges_.bindInt64(1, keep);
    pruneChanges_.step();
}

// A link binds its target's row key, looked up through keyOf, or NULL when there is no target; any
// other property binds its stored value.
void StoreTables::bind(SqliteStatement& statement, int parameter, const EntitySchema& schema, std::size_t property,
                       const PersistentModel& record, const KeyOf& keyOf) {
    const auto& meta = schema[property];
    if (meta.isToOne()) {
        const PersistentModel* target = meta.target(record);
        if (target == nullptr)
            statement.bindNull(parameter);
        else
            statement.bindInt64(parameter, keyOf(*target));
        return;
    }
    bindValue(statement, parameter, meta.get(record));
}

// Binds every stored column in table-column order, runs the INSERT, and returns the new row's key.
std::int64_t StoreTables::insert(std::size_t entity, const PersistentModel& record, const KeyOf& keyOf) {
    auto& t = table(entity);
    int parameter = 1;
    for (const std::size_t property : t.columns) bind(t.insert, parameter++, *t.schema, property, record, keyOf);
    t.insert.step();
    t.insert.reset();
    // The key column is INTEGER PRIMARY KEY, so the rowid is the key. The trigger's insert into
    // the log does not replace this value once the trigger has finished.
    return db_.lastInsertRowid();
}

// Inserts count rows whose values fill writes into a property-indexed vector for each row number
// from 0. Links must already hold target keys.
void StoreTables::insertRows(std::size_t entity, std::size_t count, const RowFill& fill) {
    // Rows go a hundred to a statement: every statement on a table with the change log's triggers keeps
    // a statement journal, which one statement per row writes once per row.
    constexpr std::size_t rowsPerStatement = 100;
    auto& t = table(entity);
    std::string names, row;
    for (const std::size_t property : t.columns) {
        names += (names.empty() ? "" : ", ") + quoteSqlIdentifier((*t.schema)[property].name);
        row += row.empty() ? "(?" : ", ?";
    }
    row += ")";
    std::string sql = "INSERT INTO " + quoteSqlIdentifier(t.schema->name) + " (" + names + ") VALUES " + row;
    for (std::size_t r = 1; r < rowsPerStatement; ++r) sql += ", " + row;
    // The hundred-row statement is prepared only when at least one full group exists; otherwise
    // every row uses the single-row INSERT.
    SqliteStatement& many = count >= rowsPerStatement ? prepared(sql) : t.insert;

    std::vector<PropertyValue> values(t.schema->properties.size());
    for (std::size_t done = 0; done < count;) {
        // The last rows that make no whole group go one by one.
        const std::size_t rows = count - done >= rowsPerStatement ? rowsPerStatement : 1;
        SqliteStatement& statement = rows == 1 ? t.insert : many;
        ResetOnExit resetOnExit{statement};
        int parameter = 1;
        for (std::size_t r = 0; r < rows; ++r) {
            fill(done + r, values);
            // A link's value is its target's row key already, which binds as any number does.
            for (const std::size_t property : t.columns) bindValue(statement, parameter++, values[property]);
        }
        statement.step();
        done += rows;
    }
}

// Writes only the changed properties, given as a bit per property index. It returns false when no
// row has the key, and true when nothing stored changed, without touching the file.
bool StoreTables::update(std::size_t entity, const PersistentModel& record, std::int64_t key, std::uint64_t properties,
                         const KeyOf& keyOf) {
    auto& t = table(entity);
    // Drops bits of lists, which have no column: with bits 0 and 3 set and property 3 a list, only
    // column 0 is written.
    std::uint64_t columns = 0;
    for (const std::size_t property : t.columns)
        if (properties & (std::uint64_t{1} << property)) columns |= std::uint64_t{1} << property;
    // The UPDATE statement is cached per column mask, so each combination of changed columns is
    // prepared once.
    if (columns == 0) return true;

    auto found = t.updates.find(columns);
    if (found == t.updates.end()) {
        std::string assignments;
        for (const std::size_t property : t.columns)
            if (columns & (std::uint64_t{1} << property))
                assignments += (assignments.empty() ? "" : ", ") + quoteSqlIdentifier((*t.schema)[property].name) + " = ?";
        found = t.updates
                    .emplace(columns, db_.prepare("UPDATE " + quoteSqlIdentifier(t.schema->name) + " SET " + assignments +
                                                  " WHERE " + quoteSqlIdentifier(keyColumn) + " = ?"))
                    .first;
    }
    auto& statement = found->second;
    int parameter = 1;
    for (const std::size_t property : t.columns)
        if (columns & (std::uint64_t{1} << property)) bind(statement, parameter++, *t.schema, property, record, keyOf);
    statement.bindInt64(parameter, key);
    statement.step();
    statement.reset();
    // Judged by the connection's change count from this UPDATE: 0 means the key matched no row.
    return db_.changes() > 0;
}

// Deletes the row by key; links to it follow the ON DELETE rules set in columnDefinition.
void StoreTables::remove(std::size_t entity, std::int64_t key) {
    auto& t = table(entity);
    t.remove.bindInt64(1, key);
    t.remove.step();
    t.remove.reset();
}

std::int64_t StoreTables::dataVersion() {
    dataVersion_.step();
    const auto version = dataVersion_.columnInt64(0);
    dataVersion_.reset();
    return version;
}

void StoreTables::begin() {
    begin_.step();
    begin_.reset();
}

// A busy timeout of 0 makes BEGIN IMMEDIATE fail at once when another connection holds the write
// lock. The given timeout is restored on both paths, so later statements wait as usual.
void StoreTables::beginWithoutWaiting(std::chrono::milliseconds busyTimeout) {
    db_.setBusyTimeout(std::chrono::milliseconds(0));
    try {
        begin();
    } catch (...) {
        db_.setBusyTimeout(busyTimeout);
        throw;
    }
    db_.setBusyTimeout(busyTimeout);
}

void StoreTables::commit() {
    commit_.step();
    commit_.reset();
}

// Inside an open write transaction, reads join it and see its uncommitted changes. Otherwise a
// deferred BEGIN keeps all reads up to endRead on one snapshot.
void StoreTables::beginRead() {
    readInsideWrite_ = db_.inTransaction();
    if (readInsideWrite_) return;
    beginRead_.step();
    beginRead_.reset();
}

// Ends only a transaction that beginRead opened, by rolling it back since it made no changes; a
// write transaction it joined stays open.
void StoreTables::endRead() noexcept {
    if (readInsideWrite_) {
        readInsideWrite_ = false;
        return;
    }
    rollback();
}

// Never throws, so it can run in catch blocks and in endRead; outside a transaction it does
// nothing.
void StoreTables::rollback() noexcept {
    if (!db_.inTransaction()) return;
    try {
        // rollback_ is empty until prepareStatements has run, as during prepareSchema, so that
        // path runs ROLLBACK as plain SQL.
        if (rollback_) {
            rollback_.step();
            rollback_.reset();
        } else {
            db_.execute("ROLLBACK");
        }
    } catch (...) {
        // A failed rollback leaves SQLite to roll the transaction back when the connection closes.
    }
}

} // namespace tolvo::detail

namespace tolvo {

// Each accessor reads column first_ + i of the statement's current row, so i counts from the
// view's first column.
std::string_view StoredColumns::text(std::size_t i) const { return statement_.columnText(first_ + static_cast<int>(i)); }
bool StoredColumns::isAbsent(std::size_t i) const { return statement_.isNull(first_ + static_cast<int>(i)); }
bool StoredColumns::flag(std::size_t i) const { return statement_.columnInt64(first_ + static_cast<int>(i)) != 0; }
std::int64_t StoredColumns::integer(std::size_t i) const { return statement_.columnInt64(first_ + static_cast<int>(i)); }
Uuid StoredColumns::uuid(std::size_t i) const { return detail::uuidColumn(statement_, first_ + static_cast<int>(i)); }

} // namespace tolvo
