// Names, keys, values, notes and file names come from other programs and from imported files; every
// shared widget that shows them shows them as written.
#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TestPages.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/NavigationWindow.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/RecordList.hpp"

namespace tolvo::app {
namespace {

using testing::RecordingPage;

// Names another program could have stored: each would show as markup, a link, an image or a
// character reference if Qt were left to guess, or lose a part as a window title.
const QStringList markedUpNames = {
    QStringLiteral("<b>web</b>"), QStringLiteral("<a href=\"https://x\">x</a>"), QStringLiteral("<img src=x>"),
    QStringLiteral("&amp;"),      QStringLiteral("<h1>big</h1> & <i>it</i>"),    QStringLiteral("api[*]"),
};

// The label shows `text` as written: the text is the text, and Qt reads it as plain (no rich-text
// document, so no bold, no link to follow, no image to fetch).
void expectShownAsWritten(const QLabel* label, const QString& text, const std::string& where) {
    ASSERT_NE(label, nullptr) << where;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << where;
    EXPECT_EQ(label->text(), text) << where;
    EXPECT_FALSE(label->openExternalLinks()) << where;
}

// What a window's title bar and a screen reader show for `window`'s title.
QString shownTitle(QWidget* window) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

TEST(PlainTextTest, TheMarkupOfDataShowsAsWrittenInEveryAlertLabelAndTitle) {
    for (const QString& name : markedUpNames) {
        const std::string trace = name.toStdString();
        SCOPED_TRACE(trace);
        // The guess Qt would make: without the plain format these would be rich text.
        if (!name.contains(QStringLiteral("[*]")) && name != QStringLiteral("&amp;")) {
            EXPECT_TRUE(Qt::mightBeRichText(name));
        }

        // An alert names what it acts on in its title, its text and its explanation.
        {
            QWidget window;
            AlertRequest request;
            request.title = name;
            request.text = QStringLiteral("Delete \"%1\"?").arg(name);
            request.informativeText = QStringLiteral("All variables in \"%1\" will be deleted.").arg(name);
            std::unique_ptr<QMessageBox> box(AlertPresenter::buildMessageBox(&window, request));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            expectShownAsWritten(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), request.text, "alert text");
            expectShownAsWritten(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")), request.informativeText,
                                 "alert explanation");
            EXPECT_EQ(shownTitle(box.get()), name) << "alert title";
        }

        // A page titled with a record's name: the window's title and the toolbar's.
        {
            NavigationWindow window;
            window.navigationStack()->setRootPage(new RecordingPage(QStringLiteral("Projects")));
            auto* page = new RecordingPage(name);
            window.navigationStack()->push(page);
            EXPECT_EQ(shownTitle(&window), name) << "window title";
            expectShownAsWritten(window.navigationToolbar()->findChild<QLabel*>(), name, "toolbar title");
            page->setTitle(name + name);
            EXPECT_EQ(shownTitle(&window), name + name) << "window title, changed";
            EXPECT_EQ(window.navigationToolbar()->titleText(), name + name);
        }

        // "No Results" for a search text, and an empty state.
        {
            QWidget parent;
            QLabel* title = nullptr;
            searchUnavailableView(QStringLiteral("test"), &title, &parent);
            ASSERT_NE(title, nullptr);
            title->setText(QStringLiteral("No Results for \"%1\"").arg(name));
            expectShownAsWritten(title, QStringLiteral("No Results for \"%1\"").arg(name), "no-results title");
            expectShownAsWritten(centredLabel(name, parent.font(), &parent), name, "centred label");

            EmptyStateView empty(QStringLiteral("tray"), name, name, QStringLiteral("Add"));
            expectShownAsWritten(empty.findChild<QLabel*>(QStringLiteral("emptyStateTitle")), name, "empty-state title");
            expectShownAsWritten(empty.findChild<QLabel*>(QStringLiteral("emptyStateDescription")), name,
                                 "empty-state description");
        }

        // Any label the screens make.
        {
            QWidget parent;
            expectShownAsWritten(plainLabel(name, &parent), name, "label");
            QLabel* later = plainLabel({}, &parent);
            later->setText(name);
            expectShownAsWritten(later, name, "label set later");
        }
    }
}

TEST(PlainTextTest, AWindowTitleKeepsWhatQtWouldTakeForTheUnsavedMark) {
    for (const QString& title :
         {QStringLiteral("[*]"), QStringLiteral("a[*]b[*]c"), QStringLiteral("[*][*]"), QStringLiteral("plain"), QString()}) {
        QWidget window;
        window.setWindowTitle(plainWindowTitle(title));
        EXPECT_EQ(shownTitle(&window), title) << title.toStdString();
        window.setWindowModified(true);
        EXPECT_EQ(shownTitle(&window), title) << title.toStdString() << " (modified)";
    }
}

} // namespace
} // namespace tolvo::app
