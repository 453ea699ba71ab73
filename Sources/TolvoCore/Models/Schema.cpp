#include "TolvoCore/Models/Schema.hpp"

#include <cmath>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"

namespace tolvo {

DateTime currentDateTime() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

double secondsSince1970(DateTime date) { return static_cast<double>(date.time_since_epoch().count()) / 1e6; }

DateTime dateTimeFromSecondsSince1970(double seconds) {
    if (!std::isfinite(seconds)) return DateTime{};
    return DateTime(std::chrono::microseconds(std::llround(seconds * 1e6)));
}

std::optional<std::size_t> EntitySchema::indexOf(std::string_view propertyName) const {
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name == propertyName) return i;
    return std::nullopt;
}

std::optional<std::size_t> EntitySchema::pairedProperty(std::size_t index) const {
    const auto& property = properties[index];
    if (property.destination == nullptr) return std::nullopt;
    const EntitySchema& other = property.destination();
    const PropertyKind wanted = property.isToMany() ? PropertyKind::toOne : PropertyKind::toMany;
    for (std::size_t i = 0; i < other.properties.size(); ++i) {
        const auto& candidate = other.properties[i];
        if (candidate.kind == wanted && candidate.destination != nullptr && &candidate.destination() == this) return i;
    }
    return std::nullopt;
}

const Schema& Schema::current() {
    static const Schema schema{
        {&Project::schemaMetadata(), &EnvironmentGroup::schemaMetadata(), &Variable::schemaMetadata()},
        SchemaVersion{1, 0, 0},
    };
    return schema;
}

} // namespace tolvo
