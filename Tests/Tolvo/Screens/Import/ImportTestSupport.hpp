#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "VariableTestSupport.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "Tolvo/Screens/Import/ImportRoutine.hpp"
#include "Tolvo/Screens/Import/PasteParser.hpp"

namespace tolvo::app::testing {

// A project "Web" with its default environments in a store in memory, a keychain over a memory
// keyring and a secrets file of its own, and background work run by hand.
struct ImportFixture : VariableFixture {
    ImportFixture() {
        project = addProject("Web");
        development = environment(*project, "development");
        production = environment(*project, "production");
        context().save();
    }

    std::vector<ParsedVariable> parse(const std::string& text) { return pasteParser::parse(text).variables; }

    // Runs the routine to its end and hands back its result.
    // `beforeEachOfFirstTwoSteps` runs before the routine's first step (which plans a group and saves
    // it, or sends its secrets away) and again before the second (which saves a group whose secrets
    // were written): a seam for failing the one save a group makes.
    ImportResult run(std::vector<ParsedVariable> clean, std::vector<ImportConflict> conflicts, bool markAll = false,
                     std::size_t perSave = 1, const std::function<void()>& beforeEachOfFirstTwoSteps = {}) {
        std::optional<ImportResult> result;
        ImportRoutine* routine = ImportRoutine::create(context(), &keychain, background, std::move(clean), std::move(conflicts),
                                                       markAll, development, project, ImportRoutine::Options{perSave});
        QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
        routine->run();
        for (int step = 0; step < 2 && beforeEachOfFirstTwoSteps; ++step) {
            beforeEachOfFirstTwoSteps();
            background.runNext();
        }
        background.runAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ImportResult{});
    }
    // The paste through findConflicts, with every conflict given `resolution`.
    ImportResult importText(const std::string& text, std::optional<ImportResolution> resolution = std::nullopt,
                            bool markAll = false, std::size_t perSave = 1,
                            const std::function<void()>& beforeEachOfFirstTwoSteps = {}) {
        auto split = findConflicts(parse(text), *development, *project);
        if (resolution)
            for (auto& conflict : split.conflicts) conflict.resolution = *resolution;
        return run(std::move(split.clean), std::move(split.conflicts), markAll, perSave, beforeEachOfFirstTwoSteps);
    }

    std::shared_ptr<Variable> find(const std::string& key) const {
        for (const auto& variable : project->variables())
            if (variable->key() == key) return variable;
        return nullptr;
    }
    std::optional<std::string> secretOf(const Variable& variable) {
        try {
            return keychain.retrieve(variable.id());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Every secret held in the file or the keyring belongs to a stored secret variable.
    bool noOrphanSecrets() {
        std::set<Uuid> secretVariables;
        for (const auto& variable : project->variables())
            if (variable->isSecret()) secretVariables.insert(variable->id());
        for (const Uuid& id : secureStorage.allSecretIds())
            if (!secretVariables.contains(id)) return false;
        return keyring.itemCount() <= secretVariables.size();
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> development;
    std::shared_ptr<EnvironmentGroup> production;
};

} // namespace tolvo::app::testing
