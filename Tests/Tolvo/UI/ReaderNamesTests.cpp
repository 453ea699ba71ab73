/*
 * Checks what a screen reader is given for the app's controls, mostly through QAccessible
 * interfaces rather than the widgets' own properties. Icon symbols must read as words. Icon picker
 * cells report the choice as a checked state and form one tab stop. A section index strip is
 * exposed as a list of pressable items. Combo boxes are named by their label or accessible name
 * and give the choice as their value. A search field's buttons are named, and values are read with
 * what they count or caption.
 */
#include <memory>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "AccessibleTree.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/IconButton.hpp"
#include "Tolvo/UI/InteractiveSectionIndexView.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/SymbolIconTable.hpp"

namespace tolvo::app {
namespace {

using tolvo::testing::readerName;

// Returns null when no interface exists for the object; callers here dereference the result, so
// each widget tested must have one.
QAccessibleInterface* accessOf(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

TEST(SymbolSpokenNames, EverySymbolIsNamedInWordsAndAnUnknownOneAsTheFolderItDraws) {
    // Each table entry must read as words: not blank, with no dot left from the symbol identifier,
    // and not the identifier itself.
    for (const auto& entry : symbolIconTable()) {
        const QString symbol = QString::fromLatin1(entry.symbolName);
        const QString spoken = SymbolIcon::spokenName(symbol);
        EXPECT_FALSE(spoken.trimmed().isEmpty()) << entry.symbolName;
        EXPECT_FALSE(spoken.contains(QLatin1Char('.'))) << entry.symbolName << " reads as " << spoken.toStdString();
        EXPECT_NE(spoken, symbol) << entry.symbolName;
    }
    EXPECT_EQ(SymbolIcon::spokenName("folder.fill"), "Folder");
    // An unknown symbol reads as the folder, matching the icon drawn for it.
    EXPECT_EQ(SymbolIcon::spokenName("no.such.symbol"), SymbolIcon::spokenName("folder.fill"));
}

// Three cells of one picker, in a shown window (the arrow keys only move between visible cells).
class IconPickerTest : public ::testing::Test {
protected:
    IconPickerTest() {
        auto* layout = new QHBoxLayout(&grid);
        for (const char* symbol : {"folder.fill", "bolt.fill", "testtube.2"}) {
            // Each cell is parented to the grid, which owns and deletes it, so `cells` holds
            // non-owning pointers.
            cells.push_back(new IconButton(QString::fromLatin1(symbol), "icon_", IconButton::Look::accentFill, &grid));
            layout->addWidget(cells.back());
        }
        grid.show();
    }
    // Counts cells whose focus policy includes Tab focus; the picker should expose exactly one,
    // whichever cell is chosen.
    int tabStops() const {
        int stops = 0;
        for (IconButton* cell : cells)
            if (cell->focusPolicy() & Qt::TabFocus) ++stops;
        return stops;
    }

    QWidget grid;
    std::vector<IconButton*> cells;
};

TEST_F(IconPickerTest, CellsAreNamedInWordsAndTheChoiceIsACheckedState) {
    EXPECT_EQ(readerName(cells[0]), "Folder");
    EXPECT_EQ(readerName(cells[2]), "Test Tubes");
    for (IconButton* cell : cells) {
        EXPECT_TRUE(accessOf(cell)->state().checkable);
        EXPECT_FALSE(accessOf(cell)->state().checked);
    }
    // Clicks go through the mouse path, so the checked state read back is the one a user's click
    // produces.
    QTest::mouseClick(cells[1], Qt::LeftButton);
    EXPECT_TRUE(accessOf(cells[1])->state().checked);
    QTest::mouseClick(cells[2], Qt::LeftButton);
    EXPECT_FALSE(accessOf(cells[1])->state().checked) << "one choice: the earlier cell lets go";
    EXPECT_TRUE(accessOf(cells[2])->state().checked);
    EXPECT_FALSE(accessOf(cells[2])->text(QAccessible::Description).contains("selected"))
        << "the choice is a state, not a description";

    // The model may choose none (an icon outside the grid): no cell stays checked.
    cells[2]->setSelected(false);
    for (IconButton* cell : cells) EXPECT_FALSE(cell->isChecked());
}

TEST_F(IconPickerTest, ThePickerIsOneTabStopWithTheArrowsInside) {
    // Tab and arrow focus need an active window, so the test waits for it before counting tab
    // stops.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    EXPECT_EQ(tabStops(), 1);
    EXPECT_TRUE(cells[0]->focusPolicy() & Qt::TabFocus) << "with no choice, Tab reaches the first cell";
    cells[2]->setSelected(true);
    EXPECT_EQ(tabStops(), 1);
    EXPECT_TRUE(cells[2]->focusPolicy() & Qt::TabFocus) << "Tab reaches the chosen cell";

    cells[2]->setFocus();
    // Left from the third cell moves focus to the second and, because a cell was already chosen,
    // checks it; the single tab stop moves with it.
    QTest::keyClick(cells[2], Qt::Key_Left);
    EXPECT_TRUE(cells[1]->hasFocus());
    EXPECT_TRUE(cells[1]->isChecked()) << "the arrows choose as they go once a cell is chosen";
    EXPECT_EQ(tabStops(), 1);
    EXPECT_TRUE(cells[1]->focusPolicy() & Qt::TabFocus);
}

class SectionIndexReaderTest : public ::testing::Test {
protected:
    SectionIndexReaderTest() {
        // A fake single-shot timer is handed to the strip in place of a real one, so the test does
        // not wait on real time.
        auto timer = std::make_unique<testing::FakeSingleShotTimer>();
        strip = std::make_unique<InteractiveSectionIndexView>(QStringList{"A", "K", "Z"}, nullptr, std::move(timer));
        // Sized to its hint and shown, so each item has a real rectangle for the hit test below.
        strip->resize(strip->sizeHint());
        strip->show();
    }
    QAccessibleInterface* item(int index) const { return accessOf(strip.get())->child(index); }
    std::unique_ptr<InteractiveSectionIndexView> strip;
};

TEST_F(SectionIndexReaderTest, TheStripIsAListOfItsTitlesWithTheCurrentOneSelected) {
    QAccessibleInterface* list = accessOf(strip.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Section Index");
    ASSERT_EQ(list->childCount(), 3);
    const QStringList titles{"A", "K", "Z"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(item(i), nullptr);
        EXPECT_EQ(item(i)->role(), QAccessible::ListItem);
        EXPECT_EQ(item(i)->text(QAccessible::Name), titles[i]);
        EXPECT_EQ(item(i)->parent(), list);
        EXPECT_EQ(list->indexOfChild(item(i)), i);
        EXPECT_TRUE(item(i)->actionInterface() != nullptr &&
                    item(i)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Hit-testing the centre of each item's rectangle must return that same item, so the
        // reported rectangles and childAt agree.
        EXPECT_EQ(list->childAt(item(i)->rect().center().x(), item(i)->rect().center().y()), item(i));
    }
    EXPECT_TRUE(item(0)->state().selected);
    QTest::keyClick(strip.get(), Qt::Key_Down);
    EXPECT_FALSE(item(0)->state().selected);
    EXPECT_TRUE(item(1)->state().selected) << "the selection follows the keyboard";
}

TEST_F(SectionIndexReaderTest, PressingAnItemJumpsAsATapDoes) {
    QSignalSpy spy(strip.get(), &InteractiveSectionIndexView::tapped);
    // The accessible press action must act as a tap: one tapped signal carrying the item's title,
    // with the keyboard index and selection moved to it.
    item(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Z");
    EXPECT_EQ(strip->keyboardIndex(), 2);
    EXPECT_TRUE(item(2)->state().selected);
}

TEST(ChoiceReader, AComboBoxIsNamedForWhatItChoosesAndReadsItsChoiceAsValue) {
    // Called before any widget is created or queried, so the app's accessible interfaces are the
    // ones asked.
    installAccessibleInterfaces();
    QWidget form;
    auto* layout = new QHBoxLayout(&form);
    auto* label = new QLabel("Format", &form);
    auto* labelled = new QComboBox(&form);
    labelled->addItems({".env", "JSON"});
    // The buddy link is all that names this combo box; it has no accessible name of its own.
    label->setBuddy(labelled);
    auto* named = new QComboBox(&form);
    named->setAccessibleName("Category");
    named->addItems({"General Feedback", "Bug Report"});
    layout->addWidget(label);
    layout->addWidget(labelled);
    layout->addWidget(named);

    EXPECT_EQ(readerName(labelled), "Format");
    EXPECT_EQ(accessOf(labelled)->text(QAccessible::Value), ".env");
    EXPECT_EQ(readerName(named), "Category");
    named->setCurrentIndex(1);
    EXPECT_EQ(accessOf(named)->text(QAccessible::Value), "Bug Report") << "the value follows the choice";
    // Changing the choice changes the value but leaves the set name as it was.
    EXPECT_EQ(readerName(named), "Category");
}

TEST(FilterFieldReader, TheSearchAndClearButtonsAreNamed) {
    QWidget page;
    QLineEdit* field = makeSearchField("filter", "Filter projects", "Filter projects", &page);
    // Text is set so the field has something to clear, and the page is shown before the accessible
    // tree is walked.
    field->setText("acme");
    page.show();
    QStringList names;
    for (const auto& node : tolvo::testing::accessibleNodes(field))
        if (node.role == QAccessible::PushButton || node.role == QAccessible::ButtonMenu) names << node.name;
    EXPECT_TRUE(names.contains("Search")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Clear")) << names.join(", ").toStdString();
    // An empty string among the names would mean some button in the field is read with no name.
    EXPECT_FALSE(names.contains(QString())) << names.join(", ").toStdString();
}

TEST(ValueReader, AValueIsReadWithWhatItIsAndFollowsEachNewValue) {
    QLabel count;
    // The label shows only the count, while the name the reader hears pairs it with the noun; a
    // second call replaces both.
    showCountedValue(&count, "2", "Projects");
    EXPECT_EQ(count.text(), "2");
    EXPECT_EQ(readerName(&count), "2 Projects");
    showCountedValue(&count, "3", "Projects");
    EXPECT_EQ(readerName(&count), "3 Projects");

    QLabel key;
    showCaptionedValue(&key, "Key", "TOKEN");
    EXPECT_EQ(key.text(), "TOKEN");
    EXPECT_EQ(readerName(&key), "Key: TOKEN");
}

} // namespace
} // namespace tolvo::app
