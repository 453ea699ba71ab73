#pragma once

#include <optional>
#include <string>
#include <utility>

#include "TolvoCore/Models/PersistentModel.hpp"
#include "TolvoCore/Models/Schema.hpp"

namespace tolvo {

// The schema's accessors for one field of a record's backing storage. Records befriend this
// template so that their tables can name `&BackingData::field` without opening the storage to all.
template <typename Record, auto Field>
struct FieldAccess {
    static PropertyValue get(const PersistentModel& record) { return toValue(recordCast<Record>(record).data_.*Field); }
    static void set(PersistentModel& record, PropertyValue value) {
        assign(recordCast<Record>(record).data_.*Field, std::move(value));
    }

private:
    template <typename T>
    static PropertyValue toValue(const T& field) {
        return PropertyValue(field);
    }
    static PropertyValue toValue(const std::optional<std::string>& field) {
        return field ? PropertyValue(*field) : PropertyValue(std::monostate{});
    }
    template <typename T>
    static void assign(T& field, PropertyValue&& value) {
        field = std::get<T>(std::move(value));
    }
    static void assign(std::optional<std::string>& field, PropertyValue&& value) {
        if (auto* text = std::get_if<std::string>(&value))
            field = std::move(*text);
        else
            field.reset();
    }
};

} // namespace tolvo
