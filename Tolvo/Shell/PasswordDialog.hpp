#pragma once

#include <QDialog>

#include "Tolvo/Services/Lock/PamAuthenticator.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvo::app {

// The application's password dialog for owner authentication: the reason, the account's password
// field, "Cancel" and "OK". Window-modal and never blocking the caller. The typed text is moved into
// the answer and wiped from the field, so the dialog keeps no copy once it has answered.
// Widgets by name: "passwordDialog", "passwordReason", "passwordField", "passwordOK", "passwordCancel".
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    PasswordDialog(const QString& reason, PamAuthenticator::PasswordAnswer answer, QWidget* parent);
    ~PasswordDialog() override;

    // The prompt PamAuthenticator shows: a dialog over the application's active window (or `fallback`
    // when none is active), opened with open().
    static PamAuthenticator::PasswordPrompt prompt(QWidget* fallbackParent);

    void done(int result) override;

private:
    void answer(bool accepted);

    PamAuthenticator::PasswordAnswer answer_;
    QLineEdit* field_;
};

} // namespace tolvo::app
