#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestDoubles/ShellEnvironment.hpp"
#include "ImportTestSupport.hpp"
#include "RefusedTexts.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"
#include "Platform/AtomicFile.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"

namespace tolvo::app {
namespace {

using testing::ImportFixture;

TEST(ImportRoutine, StoresNewEntriesInOrderWithTheirSecrets) {
    ImportFixture f;
    f.addVariable(f.project, "EXISTING_ELSEWHERE", {f.production->id()});
    f.context().save();
    const auto before = static_cast<std::int64_t>(f.project->variables().size());

    const auto result = f.importText("{\" PADDED \": \"p\", \"API_TOKEN\": \"t0k\", \"PLAIN\": \"v\"}", std::nullopt, false, 500);
    EXPECT_EQ(result.summary(), "3 imported");
    EXPECT_TRUE(result.failures.empty());

    const auto token = f.find("API_TOKEN");
    const auto plain = f.find("PLAIN");
    const auto padded = f.find("PADDED");
    ASSERT_TRUE(token && plain && padded) << "keys are trimmed of blanks";
    EXPECT_EQ(padded->order(), before) << "JSON entries come sorted: \" PADDED \" first";
    EXPECT_EQ(token->order(), before + 1);
    EXPECT_EQ(plain->order(), before + 2);
    EXPECT_TRUE(token->isSecret());
    EXPECT_EQ(token->value(), "[SECURED]");
    EXPECT_EQ(f.secretOf(*token), "t0k");
    EXPECT_FALSE(plain->isSecret());
    EXPECT_EQ(plain->value(), "v");
    EXPECT_EQ(plain->notes(), std::nullopt);
    EXPECT_EQ(plain->environments(), std::set<Uuid>{f.development->id()});
    EXPECT_EQ(plain->projectID(), f.project->id().uuidString());
    EXPECT_FALSE(f.context().hasChanges()) << "saved";
    EXPECT_TRUE(f.noOrphanSecrets());
}

TEST(ImportRoutine, MarkAllMakesEveryWrittenRecordSecret) {
    ImportFixture f;
    auto port = f.addVariable(f.project, "PORT", {f.development->id()}, false, "80");
    f.addVariable(f.project, "HOST", {f.development->id()}, false, "old");
    f.context().save();
    auto split = findConflicts(f.parse("NEW=n\nPORT=8080\nHOST=h"), *f.development, *f.project);
    split.conflicts[0].resolution = ImportResolution::overwrite;
    split.conflicts[1].resolution = ImportResolution::keepBoth;
    const auto result = f.run(split.clean, split.conflicts, true);
    EXPECT_EQ(result.summary(), "2 imported, 1 overwritten");
    for (const char* key : {"NEW", "PORT", "HOST_imported"}) {
        const auto variable = f.find(key);
        ASSERT_TRUE(variable) << key;
        EXPECT_TRUE(variable->isSecret()) << key;
        EXPECT_EQ(variable->value(), "[SECURED]") << key;
    }
    EXPECT_EQ(f.secretOf(*port), "8080");
    EXPECT_EQ(f.secretOf(*f.find("HOST_imported")), "h");
    EXPECT_EQ(f.find("HOST")->value(), "old") << "keep both leaves the existing record alone";
    EXPECT_TRUE(f.noOrphanSecrets());
}

TEST(ImportRoutine, OverwriteChangesTheRecordInPlaceAndKeepsSecretsSecret) {
    ImportFixture f;
    auto plain = f.addVariable(f.project, "PLAIN", {f.development->id()}, false, "old");
    plain->setNotes("kept");
    plain->setOrder(7);
    auto becomesSecret = f.addVariable(f.project, "DB_PASSWORD", {f.development->id()}, false, "clear");
    auto secret = f.addVariable(f.project, "SIGNING", {f.development->id()}, true, "[SECURED]");
    auto shared = f.addVariable(f.project, "SHARED", {f.development->id(), f.production->id()}, false, "s");
    f.context().save();
    f.storeSecret(*secret, "old-secret");
    const Uuid plainID = plain->id();

    const auto result = f.importText("PLAIN=new\nDB_PASSWORD=pw\nSIGNING=new-secret\nSHARED=both", ImportResolution::overwrite);
    EXPECT_EQ(result.summary(), "4 overwritten");
    EXPECT_EQ(plain->value(), "new");
    EXPECT_EQ(plain->id(), plainID);
    EXPECT_EQ(plain->notes(), "kept");
    EXPECT_EQ(plain->order(), 7);
    EXPECT_TRUE(becomesSecret->isSecret());
    EXPECT_EQ(becomesSecret->value(), "[SECURED]");
    EXPECT_EQ(f.secretOf(*becomesSecret), "pw");
    EXPECT_TRUE(secret->isSecret()) << "a secret stays secret though the incoming key is not a secret word";
    EXPECT_EQ(secret->value(), "[SECURED]");
    EXPECT_EQ(f.secretOf(*secret), "new-secret");
    EXPECT_EQ(shared->value(), "both");
    EXPECT_EQ(shared->environments(), (std::set<Uuid>{f.development->id(), f.production->id()}));
    EXPECT_TRUE(f.noOrphanSecrets());
}

TEST(ImportRoutine, DuplicatesKeepBothAgainSkipsAndGoneRecordsAreErrors) {
    ImportFixture f;
    auto port = f.addVariable(f.project, "PORT", {f.development->id()}, false, "80");
    auto gone = f.addVariable(f.project, "GONE", {f.development->id()}, false, "g");
    f.context().save();

    // Two clean entries with one new key: the first is stored, the second fails the duplicate check.
    auto result = f.importText("NEW=1\nNEW=2\nSECRET_NEW=a\nSECRET_NEW=b");
    EXPECT_EQ(result.summary(), "2 imported, 2 errors");
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].key, "NEW");
    EXPECT_EQ(result.failures[0].reason, "Ya existe una variable con esta clave en 'development'");
    EXPECT_EQ(f.find("NEW")->value(), "1");
    EXPECT_EQ(f.secretOf(*f.find("SECRET_NEW")), "a");

    // "Keep Both" once creates the copy; the same text again finds the copy and fails.
    result = f.importText("PORT=8080", ImportResolution::keepBoth);
    EXPECT_EQ(result.summary(), "1 imported");
    const auto copy = f.find("PORT_imported");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->notes(), "Imported copy of PORT");
    EXPECT_EQ(copy->value(), "8080");
    result = f.importText("PORT=8080", ImportResolution::keepBoth);
    EXPECT_EQ(result.summary(), "1 errors");
    EXPECT_EQ(result.failures.at(0).key, "PORT");
    EXPECT_EQ(port->value(), "80");

    // A conflict whose variable was deleted after the conflicts were found is an error, not a write.
    auto split = findConflicts(f.parse("GONE=new"), *f.development, *f.project);
    split.conflicts.at(0).resolution = ImportResolution::overwrite;
    f.context().remove(gone);
    f.context().save();
    result = f.run(split.clean, split.conflicts);
    EXPECT_EQ(result.summary(), "1 errors");
    EXPECT_EQ(result.failures.at(0).reason, "The existing variable no longer exists");
    EXPECT_EQ(f.find("GONE"), nullptr);

    // A JSON key holding a line break is refused.
    result = f.importText("{\"BAD\\nKEY\": \"x\"}");
    EXPECT_EQ(result.summary(), "1 errors");
    EXPECT_EQ(f.find("BAD\nKEY"), nullptr);
}

// JSON member names are keys as any other: each refused key is an error naming what is wrong (a key
// of blanks only is trimmed to none), and the entries beside it are stored. The line formats read
// names only, so a refused key never comes through them.
TEST(ImportRoutine, RefusedKeysAreErrorsInEveryFormat) {
    ImportFixture f;
    const std::string emptyKey = VariableValidationError::emptyKey().errorDescription();
    std::size_t n = 0;
    for (const auto& bad : tolvo::testing::refusedKeys()) {
        SCOPED_TRACE(printableKey(bad.text));
        const nlohmann::json content = {{bad.text, "x"}, {"GOOD_" + std::to_string(n++), "1"}};
        const auto result = f.importText(content.dump(), ImportResolution::overwrite);
        ASSERT_EQ(result.failures.size(), 1u) << result.summary();
        EXPECT_EQ(result.summary(), "1 imported, 1 errors");
        if (text::trimmingBlanks(bad.text).empty()) {
            EXPECT_EQ(result.failures[0].reason, emptyKey);
        } else {
            EXPECT_NE(result.failures[0].reason.find("Invalid key '"), std::string::npos) << result.failures[0].reason;
            EXPECT_NE(result.failures[0].reason.find(bad.named), std::string::npos) << result.failures[0].reason;
        }
        for (const std::string& text : {"GOOD=2\n" + bad.text + "=3", "GOOD: 2\n" + bad.text + ": 3",
                                        "GOOD: 2\n\"" + bad.text + "\": 3", "GOOD: 2\n'" + bad.text + "': 3"})
            f.importText(text, ImportResolution::overwrite);
    }
    for (const auto& variable : f.project->variables())
        EXPECT_FALSE(keyFault(variable->key()).has_value()) << printableKey(variable->key());
    EXPECT_NE(f.find("GOOD_0"), nullptr);
    EXPECT_NE(f.find("GOOD"), nullptr);
}

TEST(ImportRoutine, EverythingSkippedWritesNothingAndNothingToDoGivesZeros) {
    ImportFixture f;
    f.addVariable(f.project, "A", {f.development->id()});
    f.addVariable(f.project, "B", {f.development->id()});
    f.context().save();
    int saves = 0;
    const auto token = f.context().addChangeObserver([&saves](ModelContextChange change) {
        if (change == ModelContextChange::saved) ++saves;
    });
    EXPECT_EQ(f.importText("A=1\nB=2\nA=3").summary(), "3 skipped");
    EXPECT_EQ(f.run({}, {}).summary(), "");
    EXPECT_EQ(saves, 0);
    f.context().removeChangeObserver(token);
}

// Each path, with its secret write or its save made to fail: the entry is one error and leaves no row,
// no secret behind, and an overwritten variable (and its secret) as it was.
TEST(ImportRoutine, AFailedEntryLeavesNothingBehind) {
    enum class Fault { secretWrite, save };
    const struct {
        const char* name;
        const char* text;
        std::optional<ImportResolution> resolution;
        bool markAll;
        Fault fault;
    } cases[] = {
        {"new plain, save", "NEW_PLAIN=v", std::nullopt, false, Fault::save},
        {"new secret, secret write", "NEW_TOKEN=v", std::nullopt, false, Fault::secretWrite},
        {"new secret, save", "NEW_TOKEN=v", std::nullopt, false, Fault::save},
        {"overwrite plain, save", "PLAIN=v", ImportResolution::overwrite, false, Fault::save},
        {"overwrite plain to secret, secret write", "PLAIN=v", ImportResolution::overwrite, true, Fault::secretWrite},
        {"overwrite secret, secret write", "SECRET=v", ImportResolution::overwrite, false, Fault::secretWrite},
        {"overwrite secret, save", "SECRET=v", ImportResolution::overwrite, false, Fault::save},
        {"keep both plain, save", "PLAIN=v", ImportResolution::keepBoth, false, Fault::save},
        {"keep both secret, secret write", "SECRET=v", ImportResolution::keepBoth, true, Fault::secretWrite},
        {"keep both secret, save", "SECRET=v", ImportResolution::keepBoth, true, Fault::save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportFixture f;
        auto plain = f.addVariable(f.project, "PLAIN", {f.development->id()}, false, "plain-before");
        auto secret = f.addVariable(f.project, "SECRET", {f.development->id()}, true, "[SECURED]");
        f.context().save();
        f.storeSecret(*secret, "secret-before");
        const auto count = f.project->variables().size();

        std::function<void()> arm;
        if (c.fault == Fault::save)
            arm = [&f] { f.context().failNextSave(); };
        else
            f.secureStorage.failNextWrites();
        const auto result = f.importText(c.text, c.resolution, c.markAll, 1, arm);
        EXPECT_EQ(result.summary(), "1 errors");
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_FALSE(result.failures[0].reason.empty());

        EXPECT_EQ(f.project->variables().size(), count) << "no row";
        EXPECT_FALSE(f.context().hasChanges()) << "nothing waits for a later save";
        EXPECT_EQ(plain->value(), "plain-before");
        EXPECT_FALSE(plain->isSecret());
        EXPECT_TRUE(secret->isSecret());
        EXPECT_EQ(f.secretOf(*secret), "secret-before");
        EXPECT_TRUE(f.noOrphanSecrets());

        // The store on disk agrees: what was saved is what was there.
        f.context().rollback();
        EXPECT_EQ(f.project->variables().size(), count);
    }
}

TEST(ImportRoutine, AGroupThatFailsIsRetriedEntryByEntry) {
    ImportFixture f;
    std::string text;
    for (int i = 0; i < 20; ++i) text += "KEY_" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    // One failed save of the group, then each entry alone: nothing is lost.
    int rollbacks = 0;
    const auto token = f.context().addChangeObserver([&rollbacks](ModelContextChange change) {
        if (change == ModelContextChange::rolledBack) ++rollbacks;
    });
    bool armed = false;
    auto result = f.importText(text, std::nullopt, false, 50, [&f, &armed] {
        if (!std::exchange(armed, true)) f.context().failNextSave();
    });
    EXPECT_EQ(result.summary(), "20 imported");
    EXPECT_EQ(rollbacks, 1) << "the group failed once";
    f.context().removeChangeObserver(token);
    EXPECT_TRUE(f.noOrphanSecrets());
    // One failed secrets-file write of the group, likewise.
    f.secureStorage.failNextWrites();
    std::string secrets;
    for (int i = 0; i < 5; ++i) secrets += "PASSWORD_" + std::to_string(i) + "=p" + std::to_string(i) + "\n";
    result = f.importText(secrets, std::nullopt, false, 50);
    EXPECT_EQ(result.summary(), "5 imported");
    EXPECT_EQ(f.secretOf(*f.find("PASSWORD_3")), "p3");
    EXPECT_TRUE(f.noOrphanSecrets());
    std::vector<std::int64_t> orders;
    for (const auto& variable : f.project->variables()) orders.push_back(variable->order());
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(std::adjacent_find(orders.begin(), orders.end()), orders.end()) << "orders stay distinct";
}

// Undoing a failed group's secrets is one write of the secrets file, however many the group wrote:
// when that one write fails, the file stays exactly as the group left it (its values are orphans that
// no record refers to), rather than losing some of them one write at a time.
TEST(ImportRoutine, AFailedGroupsSecretsGoInOneWrite) {
    ImportFixture f;
    std::string text;
    for (int i = 0; i < 20; ++i) text += "TOKEN_" + std::to_string(i) + "=t" + std::to_string(i) + "\n";
    std::optional<ImportResult> result;
    ImportRoutine* routine =
        ImportRoutine::create(f.context(), &f.keychain, f.background, f.parse(text), {}, false, f.development, f.project, {50});
    QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
    routine->run();
    f.background.runNext(); // planned; the group's secret write is queued
    f.context().failNextSave();
    f.background.runNext(); // the secrets are written, the group's save fails: the undo is queued
    ASSERT_EQ(f.secureStorage.allSecretIds().size(), 20u);
    EXPECT_EQ(f.keyring.itemCount(), 20u);
    const auto fileBefore = platform::readWholeFile(f.folder.path() / SecureStorage::secretsFileName);

    f.secureStorage.failNextWrites();
    f.background.runNext(); // the undo
    EXPECT_EQ(platform::readWholeFile(f.folder.path() / SecureStorage::secretsFileName), fileBefore);
    EXPECT_EQ(f.keyring.itemCount(), 0u) << "the keyring items go one call each whatever the file does";

    // Each entry alone then stores it; the undo's values stay behind only as orphans.
    f.background.runAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary(), "20 imported");
    EXPECT_EQ(f.secretOf(*f.find("TOKEN_7")), "t7");
    EXPECT_EQ(f.secureStorage.allSecretIds().size(), 40u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// While a group's secrets are written on the worker, nothing of it waits in the context, where another
// screen's save would store records whose secrets are not safe yet; the group is planned again after.
TEST(ImportRoutine, NothingWaitsInTheContextWhileSecretsAreWritten) {
    ImportFixture f;
    auto plain = f.addVariable(f.project, "PLAIN_X", {f.development->id()}, false, "old");
    f.context().save();
    auto split = findConflicts(f.parse("API_TOKEN=1\nPLAIN_X=new"), *f.development, *f.project);
    split.conflicts.at(0).resolution = ImportResolution::overwrite;
    std::optional<ImportResult> result;
    ImportRoutine* routine = ImportRoutine::create(f.context(), &f.keychain, f.background, split.clean, split.conflicts, false,
                                                   f.development, f.project, {500});
    QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
    routine->run();
    f.background.runNext(); // planned; the secret write is queued
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_EQ(f.find("API_TOKEN"), nullptr);
    EXPECT_EQ(plain->value(), "old");

    // Meanwhile another screen makes PLAIN_X secret: the overwrite now has a secret to write, which the
    // first pass did not, so the group is tried again entry by entry.
    plain->setIsSecret(true);
    plain->setValue("[SECURED]");
    f.context().save();
    f.storeSecret(*plain, "made secret");
    f.background.runAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary(), "1 imported, 1 overwritten");
    EXPECT_EQ(f.secretOf(*f.find("API_TOKEN")), "1");
    EXPECT_TRUE(plain->isSecret());
    EXPECT_EQ(f.secretOf(*plain), "new");
    EXPECT_TRUE(f.noOrphanSecrets());
}

TEST(ImportRoutine, TheImportGoesOnWhenItsScreenIsGoneAndStopsAtADeletedEnvironment) {
    ImportFixture f;
    {
        QObject screen;
        ImportRoutine* routine = ImportRoutine::create(f.context(), &f.keychain, f.background, f.parse("A_TOKEN=1\nB=2"), {},
                                                       false, f.development, f.project, {1});
        QObject::connect(routine, &ImportRoutine::finished, &screen, [] {});
        routine->run();
    }
    f.background.runAll();
    EXPECT_TRUE(f.find("A_TOKEN") && f.find("B"));
    EXPECT_EQ(f.secretOf(*f.find("A_TOKEN")), "1");

    std::optional<ImportResult> result;
    ImportRoutine* routine =
        ImportRoutine::create(f.context(), &f.keychain, f.background, f.parse("C=1"), {}, false, f.development, f.project, {1});
    QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
    routine->run();
    f.context().remove(f.development);
    f.context().save();
    f.background.runAll();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary(), "1 errors");
    EXPECT_EQ(f.find("C"), nullptr);
}

// An exception thrown on the worker while a group's secrets are written (rather than reported by the
// secret write) is a failure of every entry of the group: nothing is stored as "[SECURED]" without its
// value, the keys are listed, and what the write stored before it threw is taken back.
TEST(ImportRoutine, AnExceptionWhileWritingSecretsFailsTheirEntriesAndLeavesNoSecuredRecord) {
    using variableWrite::SecretsWritten;
    using variableWrite::SecretWrite;
    const struct {
        const char* name;
        // Stores the values (as the real write would) before throwing.
        bool storesFirst;
        // Throws every time, or on the group's first write only.
        bool always;
        const char* summary;
    } cases[] = {
        {"throws before writing, every time", false, true, "1 imported, 3 errors"},
        {"throws after writing, every time", true, true, "1 imported, 3 errors"},
        {"throws after writing, once", true, false, "3 imported, 1 overwritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportFixture f;
        auto made = f.addVariable(f.project, "MADE_SECRET", {f.development->id()}, false, "plain");
        f.context().save();
        int calls = 0;
        ImportRoutine::Options options{50};
        options.secretWriter = [&calls, &c](KeychainService& keychain, const std::vector<SecretWrite>& writes) -> SecretsWritten {
            ++calls;
            if (!c.always && calls > 1) return variableWrite::writeSecrets(keychain, writes);
            if (c.storesFirst) variableWrite::writeSecrets(keychain, writes);
            throw std::runtime_error("worker fault");
        };
        // Two new secrets, a plain entry, and a plain variable that the key rule makes secret.
        auto split = findConflicts(f.parse("API_TOKEN=t\nDB_PASSWORD=p\nPLAIN=v\nMADE_SECRET=s"), *f.development, *f.project);
        ASSERT_EQ(split.conflicts.size(), 1u);
        split.conflicts[0].resolution = ImportResolution::overwrite;
        std::optional<ImportResult> result;
        ImportRoutine* routine = ImportRoutine::create(f.context(), &f.keychain, f.background, split.clean, split.conflicts,
                                                       false, f.development, f.project, options);
        QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
        routine->run();
        ASSERT_NO_THROW(f.background.runAll());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(result.has_value()) << "the import ends";
        EXPECT_EQ(result->summary(), c.summary);
        if (c.always) {
            std::vector<std::string> failed;
            for (const auto& failure : result->failures) {
                failed.push_back(failure.key);
                EXPECT_NE(failure.reason.find("worker fault"), std::string::npos) << failure.reason;
            }
            EXPECT_EQ(failed, (std::vector<std::string>{"API_TOKEN", "DB_PASSWORD", "MADE_SECRET"}));
            EXPECT_EQ(f.find("PLAIN")->value(), "v") << "the entry without a secret is stored alone";
            EXPECT_EQ(f.find("API_TOKEN"), nullptr);
            EXPECT_FALSE(made->isSecret()) << "the overwrite did not happen";
            EXPECT_EQ(made->value(), "plain");
        } else {
            EXPECT_EQ(f.secretOf(*f.find("API_TOKEN")), "t");
            EXPECT_EQ(f.secretOf(*made), "s");
        }
        for (const auto& variable : f.project->variables()) {
            if (variable->isSecret()) {
                EXPECT_TRUE(f.secretOf(*variable).has_value()) << variable->key() << " has its value";
            }
        }
        EXPECT_TRUE(f.noOrphanSecrets());
        EXPECT_FALSE(f.context().hasChanges());
    }
}

// With the application's thread pool: the secret writes really leave the GUI thread and the routine
// comes back to it for the store.
TEST(ImportRoutine, RunsOverTheThreadPool) {
    ImportFixture f;
    ThreadPoolBackgroundWork pool;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "API_TOKEN_" + std::to_string(i) + "=t" + std::to_string(i) + "\nPLAIN_" + std::to_string(i) + "=p\n";
    std::optional<ImportResult> result;
    ImportRoutine* routine =
        ImportRoutine::create(f.context(), &f.keychain, pool, f.parse(text), {}, false, f.development, f.project, {7});
    QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
    routine->run();
    ASSERT_TRUE(testing::waitUntil([&result] { return result.has_value(); }));
    EXPECT_EQ(result->summary(), "60 imported");
    EXPECT_EQ(f.secretOf(*f.find("API_TOKEN_29")), "t29");
    EXPECT_TRUE(f.noOrphanSecrets());
}

// With work that runs at once, each step follows the previous one before it has returned: no step may
// start while the write transaction of the one before is still open.
TEST(ImportRoutine, RunsWhenWorkCompletesAtOnce) {
    ImportFixture f;
    ManualBackgroundWork atOnce(true);
    std::optional<ImportResult> result;
    f.context().failNextSave();
    ImportRoutine* routine =
        ImportRoutine::create(f.context(), &f.keychain, atOnce, f.parse("A=1\nB=2\nC_TOKEN=3\nD=4\nE_PASSWORD=5"), {}, false,
                              f.development, f.project, {2});
    QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
    routine->run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary(), "5 imported");
    EXPECT_EQ(f.secretOf(*f.find("E_PASSWORD")), "5");
    EXPECT_FALSE(f.context().inWriteTransaction());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace tolvo::app
