#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Models/PersistentModel.hpp"
#include "TolvoCore/Models/Schema.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class EnvironmentGroup;
class Variable;
template <typename Record, auto Field>
struct FieldAccess;

// One software project of the user: the root record, owning its environments and its variables.
// Deleting a project deletes both lists (cascade).
class Project final : public PersistentModel {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Property indexes, in declaration order (the order of schemaMetadata()).
    struct Key {
        static constexpr std::size_t id = 0, name = 1, colorHex = 2, icon = 3, timestamp = 4, groups = 5, variables = 6;
    };

    static constexpr std::string_view defaultName = "New Project";
    static constexpr std::string_view defaultColorHex = "#8E8E93";
    static constexpr std::string_view defaultIcon = "folder.fill";

    // The persisted attributes; the lists live beside them.
    struct BackingData {
        Uuid id;
        std::string name;
        std::string colorHex;
        std::string icon;
        DateTime timestamp;
    };

    // A detached project: the declared defaults, then a fresh id, the three texts exactly as given
    // and the current time. No environments, no variables.
    static std::shared_ptr<Project> create(std::string name, std::string colorHex, std::string icon);
    // A project around stored values; no initializer runs.
    static std::shared_ptr<Project> rebuild(BackingData backingData);
    // Storage holding the declared defaults (a new id and the current time included).
    static BackingData createBackingData();
    static const EntitySchema& schemaMetadata();
    const EntitySchema& entity() const override { return schemaMetadata(); }

    explicit Project(Passkey) {}

    // Observed reads; tracked writes (each notifies, also when equal). References stay valid until
    // the next write of the property.
    const Uuid& id() const;
    void setId(Uuid id);
    const std::string& name() const;
    void setName(std::string name);
    const std::string& colorHex() const;
    void setColorHex(std::string colorHex);
    const std::string& icon() const;
    void setIcon(std::string icon);
    DateTime timestamp() const;
    void setTimestamp(DateTime timestamp);

    // The lists, in no defined order (callers sort). Writing a list relinks its members: those that
    // leave lose their `project`, those that join get this project.
    std::vector<std::shared_ptr<EnvironmentGroup>> groups() const;
    void setGroups(const std::vector<std::shared_ptr<EnvironmentGroup>>& groups);
    std::vector<std::shared_ptr<Variable>> variables() const;
    // variables().size() without copying the list.
    std::size_t variableCount() const;
    void setVariables(const std::vector<std::shared_ptr<Variable>>& variables);

    // The project's variables that apply to the environment (Variable::appliesTo), in list order.
    std::vector<std::shared_ptr<Variable>> variables(const Uuid& environmentID) const;

    // The backing storage, read without observation.
    const BackingData& persistentBackingData() const { return data_; }

private:
    template <typename Record, auto Field>
    friend struct FieldAccess;

    BackingData data_;
    std::vector<std::shared_ptr<EnvironmentGroup>> groups_;
    std::vector<std::shared_ptr<Variable>> variables_;
};

} // namespace tolvo
