#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvo::app {

enum class AlertButtonRole { Normal, Cancel, Destructive };

// A button and what choosing it does. Callers attach the consequence to the button itself, so no
// caller has to know in which position a button stands.
struct AlertButton {
    QString text;
    AlertButtonRole role = AlertButtonRole::Normal;
    std::function<void()> onChosen = {};
};

struct AlertRequest {
    QString title;                    // the alert's window title
    QString text;                     // the main text, in bold
    QString informativeText;          // the explanation under it
    std::vector<AlertButton> buttons; // in order; none means a single "OK"
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    QStringList buttonTexts() const;
};

// The one way screens ask the user something or tell them something: alerts and confirmation
// dialogs over QMessageBox, window-modal over the asking widget's window and never blocking the
// caller. The cancel button is both the default button and the escape button, so Return or Escape
// never confirms a destructive action by accident.
//
// Test seam: answers queued with scriptNextAnswer() (a button's text) or scriptNextDismissal() are
// used, in order, instead of showing anything; each request answered that way is recorded
// (recordedAlerts) as it would have been shown. A scripted text that is not one of the alert's
// buttons throws std::logic_error, so a test cannot pass by answering a different alert.
class AlertPresenter : public QObject {
    Q_OBJECT

public:
    explicit AlertPresenter(QObject* parent = nullptr);

    // Shows the alert and returns at once. Once the user answers, the chosen button's `onChosen`
    // runs, unless `parent` (which also anchors the alert to its window) is gone by then; closing the
    // alert without an answer runs nothing. A scripted answer runs it before ask() returns. While
    // `parent` is sealed behind the lock (AccessibilitySeal), the alert waits for the unlock.
    void ask(QWidget* parent, const AlertRequest& request);

    // An alert with a single "OK" button, titled `title` (window title and main text).
    void inform(QWidget* parent, const QString& title, const QString& message, std::function<void()> onDismissed = {});

    // A confirmation: "<cancelText>" (cancel role) and "<confirmText>" (destructive when asked);
    // `onConfirmed` runs only when the user confirms.
    void confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                 const QString& cancelText, bool destructive, std::function<void()> onConfirmed);

    // The message box ask() would show, built but not shown: buttons in request order with object
    // names "alertButton0", "alertButton1", ..., the cancel button as default and escape button.
    // The box is centred on the parent's window, and its text column is as wide as textWidthFor says.
    static QMessageBox* buildMessageBox(QWidget* parent, const AlertRequest& request);
    // The width of an alert's text column: its longest line (the bold text, a line of the explanation,
    // or the title as the title bar shows it), at least 300 and at most 460 pixels, so short alerts
    // keep their title whole and long explanations wrap over a few lines instead of many.
    static int textWidthFor(const AlertRequest& request, const QFont& font);

    // Test seam.
    void scriptNextAnswer(const QString& buttonText);
    void scriptNextDismissal();
    int scriptedAnswersLeft() const { return static_cast<int>(script_.size()); }
    const std::vector<AlertRequest>& recordedAlerts() const { return recorded_; }
    const AlertRequest* lastAlert() const { return recorded_.empty() ? nullptr : &recorded_.back(); }

private:
    std::deque<std::optional<QString>> script_;
    std::vector<AlertRequest> recorded_;
};

} // namespace tolvo::app
