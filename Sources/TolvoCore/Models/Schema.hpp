#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class PersistentModel;

// A point in time with microsecond precision: the store keeps dates as seconds since 1970 in a
// double, which holds microseconds exactly for the dates people use.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

DateTime currentDateTime();
double secondsSince1970(DateTime date);
DateTime dateTimeFromSecondsSince1970(double seconds);

// One stored value. std::monostate is "absent" (an optional text without value, a missing link).
// A to-one link appears as the linked row's store key (std::int64_t) only inside the store layer.
using PropertyValue = std::variant<std::monostate, Uuid, std::string, bool, std::int64_t, DateTime>;

enum class PropertyKind {
    uuid,
    text,
    optionalText,
    boolean,
    integer, // 64-bit signed
    dateTime,
    toOne,  // optional link to one record
    toMany, // optional list of records, without order, without duplicates
};

enum class DeleteRule {
    nullify, // deleting the owner only removes the link
    cascade, // deleting the owner deletes the linked records
};

// Options of a to-many list. Counts of 0 mean no limit.
struct Relationship {
    DeleteRule deleteRule = DeleteRule::nullify;
    int minimumModelCount = 0;
    int maximumModelCount = 0;
};

struct EntitySchema;

// One persisted property of a record type: its stored name, its kind, its declared default and
// the accessors through which the persistence layer reads and writes it (the "key path"). The
// accessors work on the record's backing storage directly: they neither observe nor notify.
struct PropertyMetadata {
    std::string_view name;
    PropertyKind kind;
    // The declared default, evaluated anew for each record; none for optionals and links.
    PropertyValue (*defaultValue)() = nullptr;
    // Present on to-many lists only.
    std::optional<Relationship> relationship;
    // The record type at the other end of a link.
    const EntitySchema& (*destination)() = nullptr;

    // Attributes.
    PropertyValue (*get)(const PersistentModel&) = nullptr;
    void (*set)(PersistentModel&, PropertyValue) = nullptr;
    // To-one links: this end only.
    PersistentModel* (*target)(const PersistentModel&) = nullptr;
    void (*setTarget)(PersistentModel&, PersistentModel*) = nullptr;
    // To-many lists: this end only.
    std::vector<PersistentModel*> (*members)(const PersistentModel&) = nullptr;
    void (*addMember)(PersistentModel&, PersistentModel*) = nullptr;
    void (*removeMember)(PersistentModel&, PersistentModel*) = nullptr;
    void (*clearMembers)(PersistentModel&) = nullptr;
    // An attribute that rows are looked up and counted by (a text naming another record): the store
    // keeps an index on it and the record's to-one links, so neither reads a row.
    bool indexed = false;
    // A flag whose setting takes the record's text out of the store (a plain value made secret): a
    // save that sets it leaves no copy of the old text behind, as a deletion does.
    bool hidesText = false;

    bool isAttribute() const { return kind != PropertyKind::toOne && kind != PropertyKind::toMany; }
    bool isToOne() const { return kind == PropertyKind::toOne; }
    bool isToMany() const { return kind == PropertyKind::toMany; }
    DeleteRule deleteRule() const { return relationship ? relationship->deleteRule : DeleteRule::nullify; }
};

// The schema description of one record type. Its name and property names are the names of the
// stored format (tables and columns).
struct EntitySchema {
    std::string_view name;
    std::vector<PropertyMetadata> properties;
    // A record of the type with empty storage, for the store to fill with a row's values.
    std::shared_ptr<PersistentModel> (*makeForLoading)() = nullptr;
    // (to-one link, text attribute) pairs the store keeps an index on, so that a record is found by
    // that text among its owner's records without reading the owner's whole list.
    std::vector<std::pair<std::size_t, std::size_t>> lookupsWithinOwner = {};

    const PropertyMetadata& operator[](std::size_t index) const { return properties[index]; }
    std::optional<std::size_t> indexOf(std::string_view propertyName) const;
    // The other end of a link: for a to-many list, the to-one link of the destination that points
    // back at this type; for a to-one link, the destination's list that pairs with it. Neither end
    // names the other; the pairing follows from the types.
    std::optional<std::size_t> pairedProperty(std::size_t index) const;
};

struct SchemaVersion {
    int major = 1;
    int minor = 0;
    int patch = 0;
};

// The record types of the store, in the order their tables are written.
struct Schema {
    std::vector<const EntitySchema*> entities;
    SchemaVersion version;

    // Project, EnvironmentGroup and Variable, version 1.0.0.
    static const Schema& current();
};

} // namespace tolvo
