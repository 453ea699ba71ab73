#include <memory>
#include <stdexcept>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"

namespace tolvo::app {
namespace {

// The confirmation with each button recording its text when chosen.
AlertRequest deleteProjectRequest(std::vector<QString>* answers = nullptr) {
    const auto recorder = [answers](const QString& text) -> std::function<void()> {
        if (answers == nullptr) return {};
        return [answers, text] { answers->push_back(text); };
    };
    return {"¿Eliminar proyecto?",
            "¿Eliminar proyecto?",
            "¿Eliminar 'web'? Todos los environments y variables se eliminarán permanentemente.",
            {{"Cancelar", AlertButtonRole::Cancel, recorder("Cancelar")},
             {"Eliminar", AlertButtonRole::Destructive, recorder("Eliminar")}}};
}

QStringList buttonTextsOf(const QMessageBox& box) {
    QStringList texts;
    for (int i = 0;; ++i) {
        auto* button = box.findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(i));
        if (button == nullptr) return texts;
        texts.append(button->text());
    }
}

TEST(AlertPresenterTest, AScriptedAnswerIsUsedWithoutShowingAnythingAndTheAlertIsRecorded) {
    QWidget window;
    AlertPresenter alerts;
    alerts.scriptNextAnswer("Eliminar");
    alerts.scriptNextAnswer("Cancelar");
    alerts.scriptNextDismissal();

    std::vector<QString> answers;
    for (int i = 0; i < 3; ++i) alerts.ask(&window, deleteProjectRequest(&answers));

    EXPECT_EQ(answers, (std::vector<QString>{"Eliminar", "Cancelar"})) << "a dismissal chooses no button";
    EXPECT_EQ(alerts.scriptedAnswersLeft(), 0);
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty()) << "no dialog is shown while answers are scripted";
    ASSERT_EQ(alerts.recordedAlerts().size(), 3u);
    const AlertRequest* shown = alerts.lastAlert();
    EXPECT_EQ(shown->title, "¿Eliminar proyecto?");
    EXPECT_EQ(shown->informativeText, "¿Eliminar 'web'? Todos los environments y variables se eliminarán permanentemente.");
    EXPECT_EQ(shown->buttonTexts(), QStringList({"Cancelar", "Eliminar"}));
}

TEST(AlertPresenterTest, ConfirmRunsItsActionOnlyOnConfirmationAndInformHasOneOkButton) {
    QWidget window;
    AlertPresenter alerts;
    int confirmed = 0;
    alerts.scriptNextAnswer("Cancel");
    alerts.confirm(&window, "Delete?", "Really?", "Delete", "Cancel", true, [&confirmed] { ++confirmed; });
    EXPECT_EQ(confirmed, 0);
    alerts.scriptNextAnswer("Delete");
    alerts.confirm(&window, "Delete?", "Really?", "Delete", "Cancel", true, [&confirmed] { ++confirmed; });
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(alerts.lastAlert()->buttons.at(1).role, AlertButtonRole::Destructive);

    bool dismissed = false;
    alerts.scriptNextAnswer("OK");
    alerts.inform(&window, "Error", "Could not save", [&dismissed] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(alerts.lastAlert()->text, "Error");
    EXPECT_EQ(alerts.lastAlert()->buttonTexts(), QStringList({"OK"}));
}

TEST(AlertPresenterTest, AScriptedAnswerThatIsNotAButtonFailsLoudly) {
    AlertPresenter alerts;
    alerts.scriptNextAnswer("Delete");
    EXPECT_THROW(alerts.ask(nullptr, deleteProjectRequest()), std::logic_error);
}

TEST(AlertPresenterTest, TheBuiltBoxMakesTheCancelButtonDefaultAndEscapeAndMarksTheDestructiveOne) {
    QWidget window;
    std::unique_ptr<QMessageBox> box(AlertPresenter::buildMessageBox(&window, deleteProjectRequest()));

    EXPECT_EQ(buttonTextsOf(*box), QStringList({"Cancelar", "Eliminar"}));
    auto* cancel = box->findChild<QPushButton*>("alertButton0");
    auto* destroy = box->findChild<QPushButton*>("alertButton1");
    EXPECT_EQ(box->defaultButton(), cancel);
    EXPECT_EQ(box->escapeButton(), cancel);
    EXPECT_TRUE(destroy->property("destructive").toBool());
    EXPECT_FALSE(cancel->property("destructive").toBool());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->text(), "¿Eliminar proyecto?");
    EXPECT_EQ(box->informativeText(), deleteProjectRequest().informativeText);

    // Without a cancel button a destructive button never becomes the default.
    AlertRequest noCancel{
        "Replace?", "Replace?", "", {{"Replace", AlertButtonRole::Destructive}, {"Keep", AlertButtonRole::Normal}}};
    std::unique_ptr<QMessageBox> other(AlertPresenter::buildMessageBox(&window, noCancel));
    EXPECT_EQ(other->defaultButton(), other->findChild<QPushButton*>("alertButton1"));
}

class ShownAlertTest : public ::testing::Test {
protected:
    ShownAlertTest() {
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The box that is up now; answered boxes delete themselves once the event loop gets to them.
    QMessageBox* openBox() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QMessageBox* box = window.findChild<QMessageBox*>("alert");
        if (box != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        }
        return box;
    }

    QWidget window;
    AlertPresenter alerts;
};

TEST_F(ShownAlertTest, EscapeAndReturnAnswerCancelAndAClickAnswersItsButton) {
    std::vector<QString> answers;

    alerts.ask(&window, deleteProjectRequest(&answers));
    EXPECT_TRUE(answers.empty()) << "ask() does not wait for the answer";
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);

    alerts.ask(&window, deleteProjectRequest(&answers));
    box = openBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Return);

    alerts.ask(&window, deleteProjectRequest(&answers));
    box = openBox();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->findChild<QPushButton*>("alertButton1"), Qt::LeftButton);

    EXPECT_EQ(answers, (std::vector<QString>{"Cancelar", "Cancelar", "Eliminar"}));
    EXPECT_TRUE(alerts.recordedAlerts().empty()) << "only scripted answers are recorded";
}

TEST_F(ShownAlertTest, AnAlertIsWideEnoughForItsTitleAndKeepsItsExplanationToAFewLines) {
    const AlertRequest request = deleteProjectRequest();
    alerts.ask(&window, request);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);

    // The title bar shows "<title> — <application>" and has buttons of its own.
    const QFontMetrics metrics(box->font());
    const QString shownTitle = request.title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    EXPECT_GT(box->width(), metrics.horizontalAdvance(shownTitle) + 30) << "width " << box->width();

    QLabel* explanation = nullptr;
    for (auto* label : box->findChildren<QLabel*>())
        if (label->text() == request.informativeText) explanation = label;
    ASSERT_NE(explanation, nullptr);
    const int lines = explanation->heightForWidth(explanation->width()) / explanation->fontMetrics().lineSpacing();
    EXPECT_LE(lines, 3) << "the explanation fills " << lines << " lines at width " << explanation->width();
    EXPECT_GE(lines, 1);
}

TEST(AlertWidthTest, TheTextColumnTakesItsLongestLineWithinBounds) {
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const auto widthFor = [&](const QString& text, const QString& informative) {
        return AlertPresenter::textWidthFor({"", text, informative, {}}, font);
    };
    EXPECT_EQ(widthFor("Done", ""), 300) << "a short alert still has room for its buttons and title";
    const QString sentence = QStringLiteral("Tolvo could not save this change because the store is busy.");
    EXPECT_EQ(widthFor("", sentence), std::clamp(metrics.horizontalAdvance(sentence), 300, 460));
    EXPECT_EQ(widthFor("", QString(2000, QLatin1Char('x'))), 460) << "a long explanation wraps instead of widening the alert";
    EXPECT_EQ(widthFor("", QStringLiteral("short\n") + QString(40, QLatin1Char('w'))),
              std::clamp(metrics.horizontalAdvance(QString(40, QLatin1Char('w'))), 300, 460))
        << "lines are measured one by one";
    AlertRequest titled{QStringLiteral("A title much longer than anything in the alert itself"), "", "", {}};
    EXPECT_GT(AlertPresenter::textWidthFor(titled, font), metrics.horizontalAdvance(titled.title));
}

TEST_F(ShownAlertTest, NoAnswerReachesAPageThatIsGone) {
    auto* page = new QWidget(&window);
    std::vector<QString> answers;
    alerts.ask(page, deleteProjectRequest(&answers));
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    delete page;
    QTest::mouseClick(box->findChild<QPushButton*>("alertButton1"), Qt::LeftButton);
    EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace tolvo::app
