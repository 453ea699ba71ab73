#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "TolvoCore/Models/PersistentModel.hpp"
#include "TolvoCore/Models/Schema.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class Project;
template <typename Record, auto Field>
struct FieldAccess;

// One environment variable of a project. It applies to one or more of the project's environments,
// kept as the environment set: the upper-case id texts, sorted and joined with ",". A secret
// variable keeps the placeholder "[SECURED]" as its value; the value lives in the secret storage
// under the variable's id.
class Variable final : public PersistentModel {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Key {
        static constexpr std::size_t id = 0, key = 1, value = 2, isSecret = 3, notes = 4, order = 5, timestamp = 6,
                                     environmentIDs = 7, projectID = 8, project = 9;
    };

    static constexpr std::string_view securedPlaceholder = "[SECURED]";

    struct BackingData {
        Uuid id;
        std::string key;
        std::string value;
        bool isSecret = false;
        std::optional<std::string> notes;
        std::int64_t order = 0;
        DateTime timestamp;
        std::string environmentIDs;
        std::string projectID;
    };

    // A detached variable: the declared defaults, then `id` (a fresh one when none: a caller that
    // stores the secret first chose it already), the key, the value (or "[SECURED]" for a secret: the
    // caller stores the real value under the id), the flag, the notes, the order, the encoded
    // environment set, the project id text ("" for none) and the current time. `project` stays unset:
    // the creator links it.
    static std::shared_ptr<Variable> create(std::string key, std::string value, bool isSecret, std::optional<std::string> notes,
                                            std::int64_t order, const std::set<Uuid>& environmentIDs,
                                            std::optional<Uuid> projectID, std::optional<Uuid> id = std::nullopt);
    static std::shared_ptr<Variable> rebuild(BackingData backingData);
    static BackingData createBackingData();
    static const EntitySchema& schemaMetadata();
    const EntitySchema& entity() const override { return schemaMetadata(); }

    // The environment-set text of a set of ids: upper-case texts, ascending, joined with ",".
    static std::string encodeEnvironmentSet(const std::set<Uuid>& environmentIDs);
    // appliesTo and isShared of an environment-set text read from the file, without a record; the
    // id given as its upper-case text (uuidString), made once for many sets.
    static bool environmentSetHolds(std::string_view environmentIDs, std::string_view environmentIDText);
    static bool environmentSetIsShared(std::string_view environmentIDs);

    explicit Variable(Passkey) {}

    const Uuid& id() const;
    void setId(Uuid id);
    const std::string& key() const;
    void setKey(std::string key);
    const std::string& value() const;
    void setValue(std::string value);
    bool isSecret() const;
    void setIsSecret(bool isSecret);
    const std::optional<std::string>& notes() const;
    void setNotes(std::optional<std::string> notes);
    std::int64_t order() const;
    void setOrder(std::int64_t order);
    DateTime timestamp() const;
    void setTimestamp(DateTime timestamp);
    // Writing the text directly is allowed; environments() notices it.
    const std::string& environmentIDs() const;
    void setEnvironmentIDs(std::string environmentIDs);
    const std::string& projectID() const;
    void setProjectID(std::string projectID);

    // The owning project. Setting it moves the variable into that project's `variables`; it does
    // not touch `projectID` (and setProjectID does not touch the link).
    std::shared_ptr<Project> project() const;
    void setProject(const std::shared_ptr<Project>& project);

    // Whether the environment set holds the id's upper-case text. Exact: a set written in lower
    // case does not match.
    bool appliesTo(const Uuid& environmentID) const;
    // The environment set parsed (either letter case; parts that are no identifier are skipped).
    // The parse is kept with the text it came from and reused while the text is unchanged.
    std::set<Uuid> environments() const;
    // Whether the set names `id`, looked up in the kept parse instead of a copy of it.
    bool namesEnvironment(const Uuid& id) const;
    // Replaces the environment set. An empty set changes nothing (a variable left without
    // environments is deleted by its caller instead).
    void setEnvironments(const std::set<Uuid>& environmentIDs);
    // Applies to more than one environment (the set text holds a ",").
    bool isShared() const;
    // `projectID` as an identifier; none when empty or not an identifier.
    std::optional<Uuid> projectUUID() const;
    // Writes `projectID` from an identifier (upper-case text).
    void setProjectID(const Uuid& projectID);

    // The transient parse cache: not stored, not observed, empty on creation and on rebuild.
    const std::optional<std::set<Uuid>>& cachedEnvironments() const { return cachedEnvironments_; }
    const std::optional<std::string>& cachedEnvironmentIDs() const { return cachedEnvironmentIDs_; }

    const BackingData& persistentBackingData() const { return data_; }

private:
    template <typename Record, auto Field>
    friend struct FieldAccess;

    BackingData data_;
    std::weak_ptr<Project> project_;
    mutable std::optional<std::set<Uuid>> cachedEnvironments_;
    mutable std::optional<std::string> cachedEnvironmentIDs_;
};

} // namespace tolvo
