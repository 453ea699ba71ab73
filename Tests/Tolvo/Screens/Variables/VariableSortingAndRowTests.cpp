/*
 * Tests for the pure helpers of the variable list and for how a row shows a variable: ordering by
 * key, picking the environments that have variables, the texts of a row, and what its painter and
 * widget produce. Variables are built in memory with no project, environment or store. Most tests
 * run a table of cases in a loop, naming each case with SCOPED_TRACE, so a failure points at its
 * row of the table.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Variables/VariableRow.hpp"
#include "Tolvo/Screens/Variables/VariableSorting.hpp"

namespace tolvo::app {
namespace {

// A plain variable with no notes, environments or project, so only key and value matter; the value
// defaults to "v" and is set only where it marks a variable's place among equal keys.
std::shared_ptr<Variable> variable(const std::string& key, const std::string& value = "v") {
    return Variable::create(key, value, false, std::nullopt, 0, {}, std::nullopt);
}

// Reduces a list to its keys in order, so a whole ordering is checked with one comparison.
std::vector<std::string> keysOf(const std::vector<std::shared_ptr<Variable>>& variables) {
    std::vector<std::string> keys;
    for (const auto& v : variables) keys.push_back(v->key());
    return keys;
}

// The cases pin the rules: digit runs compare by value (2 before 10), letter case decides only
// between otherwise equal keys (lowercase "token" before "TOKEN"), and a leading space is kept and
// sorts first.
TEST(SortVariablesByKey, OrdersKeysAsPeopleExpectAndKeepsEqualKeysInTheirOrder) {
    struct SortCase {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> expected;
    };
    const std::vector<SortCase> cases = {
        {"numbers by value, case deciding nothing",
         {"API_KEY_2", "API_KEY_10", "api_key_1"},
         {"api_key_1", "API_KEY_2", "API_KEY_10"}},
        {"web2 before web10", {"web10", "web2", "web1"}, {"web1", "web2", "web10"}},
        {"case breaks a tie only", {"token", "TOKEN", "Alpha"}, {"Alpha", "token", "TOKEN"}},
        {"keys as stored, nothing trimmed", {"B", " A", "A"}, {" A", "A", "B"}},
        {"empty list", {}, {}},
        {"one element", {"ONLY"}, {"ONLY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Variable>> variables;
        for (const auto& key : c.keys) variables.push_back(variable(key));
        // Sorts in place; an empty or one-element list must come back unchanged.
        sortVariablesByKey(variables);
        EXPECT_EQ(keysOf(variables), c.expected);
    }
}

// The values "first", "second" and "third" record input order; after sorting, the three SAME keys
// must follow "A" in that order.
TEST(SortVariablesByKey, IsStableForIdenticalKeys) {
    std::vector<std::shared_ptr<Variable>> variables = {variable("SAME", "first"), variable("A"), variable("SAME", "second"),
                                                        variable("SAME", "third")};
    sortVariablesByKey(variables);
    // ASSERT rather than EXPECT, because the checks below index [1] to [3] and must not run on a
    // list of another size.
    ASSERT_EQ(keysOf(variables), (std::vector<std::string>{"A", "SAME", "SAME", "SAME"}));
    EXPECT_EQ(variables[1]->value(), "first");
    EXPECT_EQ(variables[2]->value(), "second");
    EXPECT_EQ(variables[3]->value(), "third");
}

// For each of the 144 ordered pairs of these twelve keys, including a key against itself, the
// precomputed sort keys must order exactly as the direct comparison; the list mixes accents, "ß"
// against "ss", an empty key, a leading digit and an underscore.
TEST(SortVariablesByKey, TheCollationKeysOrderExactlyAsTheComparison) {
    const std::vector<std::string> keys = {"api_key_1", "API_KEY_2", "API_KEY_10", "éclair", "eclair", "Zeta",
                                           "_private",  "9lives",    "",           "ß",      "ss",     "TOKEN"};
    for (const auto& a : keys) {
        for (const auto& b : keys) {
            const auto byCompare = text::localizedStandardCompare(a, b);
            const auto byKey = text::localizedStandardSortKey(a) <=> text::localizedStandardSortKey(b);
            // Only the sign is compared, so the two functions may return different magnitudes.
            EXPECT_EQ(byCompare < 0, byKey < 0) << a << " vs " << b;
            EXPECT_EQ(byCompare == 0, byKey == 0) << a << " vs " << b;
        }
    }
}

// The result follows the order of the environment list given (production, development, preview),
// not each environment's own index of 0 to 2, and keeps only environments with a non-empty entry.
TEST(EnvironmentsWithVariables, KeepsEnvironmentsWithAtLeastOneVariableInTheirOrder) {
    auto dev = EnvironmentGroup::create("development", "hammer.fill", 0, true);
    auto preview = EnvironmentGroup::create("preview", "eye.fill", 1, true);
    auto prod = EnvironmentGroup::create("production", "shippingbox.fill", 2, true);
    const std::vector<std::shared_ptr<EnvironmentGroup>> environments = {prod, dev, preview};
    using Map = std::map<Uuid, std::vector<std::shared_ptr<Variable>>>;

    struct MapCase {
        const char* name;
        Map map;
        std::vector<std::shared_ptr<EnvironmentGroup>> expected;
    };
    const std::vector<MapCase> cases = {
        {"empty map", {}, {}},
        {"an empty entry is dropped", {{dev->id(), {}}, {prod->id(), {variable("A")}}}, {prod}},
        {"input order kept", {{dev->id(), {variable("A")}}, {prod->id(), {variable("B")}}}, {prod, dev}},
        {"an entry for an unknown environment has no effect", {{Uuid::random(), {variable("A")}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map's size must not change, so the call does not insert entries for environments it
        // looks up and does not find.
        const Map before = c.map;
        EXPECT_EQ(environmentsWithVariables(environments, c.map), c.expected);
        EXPECT_EQ(c.map.size(), before.size());
    }
}

// One variable key throughout; each case varies value, secrecy, notes, copy flash and the shared
// flag, and compares every field of the texts.
TEST(VariableRowTexts, PlainSecretSharedCopiedAndNotes) {
    auto make = [](const std::string& value, bool secret, std::optional<std::string> notes) {
        auto v = Variable::create("API_URL", value, secret, std::move(notes), 0, {}, std::nullopt);
        return v;
    };
    // A secret of 31 characters and an empty secret both show these same eight bullets, so the
    // mask carries no length.
    const QString bullets = QString(8, QChar(0x2022));
    struct RowCase {
        const char* name;
        std::shared_ptr<Variable> variable;
        CopyFlash flash;
        bool shared;
        VariableRowTexts expected;
    };
    const std::vector<RowCase> cases = {
        {"plain",
         make("https://example.test", false, std::nullopt),
         CopyFlash::none,
         false,
         {"API_URL", "https://example.test", CopyFlash::none, std::nullopt, std::nullopt}},
        {"plain with an empty value",
         make("", false, std::nullopt),
         CopyFlash::none,
         false,
         {"API_URL", "", CopyFlash::none, std::nullopt, std::nullopt}},
        {"a secret shows eight bullets",
         make("a-very-long-secret-value-indeed", true, std::nullopt),
         CopyFlash::none,
         false,
         {"API_URL", bullets, CopyFlash::none, std::nullopt, std::nullopt}},
        {"an empty secret shows eight bullets too",
         make("", true, std::nullopt),
         CopyFlash::none,
         false,
         {"API_URL", bullets, CopyFlash::none, std::nullopt, std::nullopt}},
        {"shared badge",
         make("x", false, std::nullopt),
         CopyFlash::none,
         true,
         {"API_URL", "x", CopyFlash::none, QStringLiteral("Shared"), std::nullopt}},
        {"copied replaces the value, key badge and notes stay",
         make("x", true, "rotated monthly"),
         CopyFlash::copied,
         true,
         {"API_URL", "Copied", CopyFlash::copied, QStringLiteral("Shared"), QStringLiteral("rotated monthly")}},
        {"a failed copy's note replaces the value the same way",
         make("x", true, "rotated monthly"),
         CopyFlash::failed,
         true,
         {"API_URL", "Could Not Copy", CopyFlash::failed, QStringLiteral("Shared"), QStringLiteral("rotated monthly")}},
        {"with notes",
         make("x", false, "from the dashboard"),
         CopyFlash::none,
         false,
         {"API_URL", "x", CopyFlash::none, std::nullopt, QStringLiteral("from the dashboard")}},
        {"empty notes show nothing",
         make("x", false, ""),
         CopyFlash::none,
         false,
         {"API_URL", "x", CopyFlash::none, std::nullopt, std::nullopt}},
        {"blank notes are shown as they are",
         make("x", false, "   "),
         CopyFlash::none,
         false,
         {"API_URL", "x", CopyFlash::none, std::nullopt, QStringLiteral("   ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VariableRowTexts texts = variableRowTexts(*c.variable, c.flash, c.shared);
        EXPECT_EQ(texts.key, c.expected.key);
        EXPECT_EQ(texts.value, c.expected.value);
        EXPECT_EQ(texts.flash, c.expected.flash);
        EXPECT_EQ(texts.sharedBadge, c.expected.sharedBadge);
        EXPECT_EQ(texts.notes, c.expected.notes);
        // Whatever the case, the literal "[SECURED]" never appears as the shown value.
        EXPECT_FALSE(texts.value.contains(QStringLiteral("[SECURED]")));
    }
}

// The accessible text joins key, value, badge and notes with ", ", leaves out absent parts (no
// badge when not shared), and says "secret value" in place of the bullets; a flash text replaces
// the value as it does on screen.
TEST(VariableRowTexts, TheAccessibleTextNeverCarriesASecretsMask) {
    auto secret = Variable::create("TOKEN", "x", true, std::string("prod only"), 0, {}, std::nullopt);
    EXPECT_EQ(accessibleRowText(variableRowTexts(*secret, CopyFlash::none, true)), "TOKEN, secret value, Shared, prod only");
    EXPECT_EQ(accessibleRowText(variableRowTexts(*secret, CopyFlash::copied, false)), "TOKEN, Copied, prod only");
    EXPECT_EQ(accessibleRowText(variableRowTexts(*secret, CopyFlash::failed, false)), "TOKEN, Could Not Copy, prod only");
}

// Notes of several lines show on their one line as the value does: joined (each line break a space) and
// cut with an ellipsis where they do not fit, never as their first line alone.
TEST(VariableRow, MultiLineNotesAreJoinedOnOneLineAndElided) {
    // Paints one row into an off-screen image of the given width at the delegate's row height on a
    // white background, so two renderings can be compared pixel by pixel.
    const auto paint = [](const QString& value, const QString& notes, int width) {
        VariableRowTexts texts{"NOTED", value, CopyFlash::none, std::nullopt, notes};
        QImage image(width, VariableRowDelegate::rowHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        VariableRowDelegate::paintRow(painter, image.rect(), texts, QPalette(), false, 1.0);
        return image;
    };
    // Each check runs at 900 and at 260 pixels, so the joining is compared both where the text
    // fits and where it is cut.
    for (const int width : {900, 260}) {
        SCOPED_TRACE(width);
        const QImage joined = paint("v", "rotated monthly by the ops team and checked", width);
        // Each of "\r" and "\n" turns into one space: "team\r\nand" paints as "team  and", with
        // two spaces.
        EXPECT_EQ(paint("v", "rotated monthly\nby the ops team\r\nand checked", width),
                  paint("v", "rotated monthly by the ops team  and checked", width));
        EXPECT_EQ(paint("v", "rotated monthly\nby the ops team and checked", width), joined);
        EXPECT_EQ(paint("a\nb", "n", width), paint("a b", "n", width)) << "the value line, likewise";
    }
    // At 900 pixels the second line of the notes is painted, not dropped.
    EXPECT_NE(paint("v", "rotated monthly\nby the ops team and checked", 900), paint("v", "rotated monthly", 900))
        << "more than the first line shows";
}

// The widget holds the same texts the free function builds, names itself with the accessible text,
// is as tall as a painted row, and renames itself when setTexts changes the flash.
TEST(VariableRow, TheWidgetShowsTheTextsAndNamesThemForAssistiveTechnology) {
    auto variable = Variable::create("DB_URL", "postgres://db", false, std::nullopt, 0, {}, std::nullopt);
    VariableRow row(*variable, CopyFlash::none, true);
    EXPECT_EQ(row.texts(), variableRowTexts(*variable, CopyFlash::none, true));
    EXPECT_EQ(row.accessibleName(), "DB_URL, postgres://db, Shared");
    EXPECT_EQ(row.sizeHint().height(), VariableRowDelegate::rowHeight());
    row.setTexts(variableRowTexts(*variable, CopyFlash::copied, true));
    EXPECT_EQ(row.accessibleName(), "DB_URL, Copied, Shared");
}

} // namespace
} // namespace tolvo::app
