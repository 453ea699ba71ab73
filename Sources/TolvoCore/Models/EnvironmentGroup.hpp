#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TolvoCore/Models/PersistentModel.hpp"
#include "TolvoCore/Models/Schema.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class ModelContext;
class Project;
template <typename Record, auto Field>
struct FieldAccess;

// One environment of a project ("development", "production", ...). Variables name the
// environments they apply to by the environment's id.
class EnvironmentGroup final : public PersistentModel {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Key {
        static constexpr std::size_t id = 0, name = 1, icon = 2, order = 3, timestamp = 4, isDefault = 5, project = 6;
    };

    static constexpr std::string_view defaultName = "Development";
    static constexpr std::string_view defaultIcon = "folder.fill";

    struct DefaultEnvironment {
        std::string_view name;
        std::string_view icon;
    };
    // The environments every new project gets, in this order (their position is their `order`).
    static constexpr std::array<DefaultEnvironment, 3> defaultEnvironments{{
        {"development", "hammer.fill"},
        {"preview", "eye.fill"},
        {"production", "shippingbox.fill"},
    }};

    struct BackingData {
        Uuid id;
        std::string name;
        std::string icon;
        std::int64_t order = 0;
        DateTime timestamp;
        bool isDefault = false;
    };

    // A detached environment: the declared defaults, then a fresh id, exactly the values given and
    // the current time. No project.
    static std::shared_ptr<EnvironmentGroup> create(std::string name, std::string icon, std::int64_t order, bool isDefault);
    static std::shared_ptr<EnvironmentGroup> rebuild(BackingData backingData);
    static BackingData createBackingData();
    static const EntitySchema& schemaMetadata();
    const EntitySchema& entity() const override { return schemaMetadata(); }

    // Gives the project the three environments of defaultEnvironments, flagged default, by linking
    // each to it (a project in a context takes them into that context). The context is not used:
    // nothing else is inserted and nothing is saved.
    static void createDefaults(const std::shared_ptr<Project>& project, ModelContext* context);

    // Three symbol names for an environment name, best first: the first rule whose text occurs in
    // the lower-cased name decides (dev; prod; test or qa; stage or preview; anything else).
    static std::array<std::string, 3> suggestIcons(std::string_view name);

    explicit EnvironmentGroup(Passkey) {}

    const Uuid& id() const;
    void setId(Uuid id);
    const std::string& name() const;
    void setName(std::string name);
    const std::string& icon() const;
    void setIcon(std::string icon);
    std::int64_t order() const;
    void setOrder(std::int64_t order);
    DateTime timestamp() const;
    void setTimestamp(DateTime timestamp);
    bool isDefault() const;
    void setIsDefault(bool isDefault);

    // The owning project. Setting it moves the environment into that project's `groups`.
    std::shared_ptr<Project> project() const;
    void setProject(const std::shared_ptr<Project>& project);

    const BackingData& persistentBackingData() const { return data_; }

private:
    template <typename Record, auto Field>
    friend struct FieldAccess;

    BackingData data_;
    std::weak_ptr<Project> project_;
};

} // namespace tolvo
