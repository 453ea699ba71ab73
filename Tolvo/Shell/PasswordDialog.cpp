#include "Tolvo/Shell/PasswordDialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

PasswordDialog::PasswordDialog(const QString& reason, PamAuthenticator::PasswordAnswer answer, QWidget* parent)
    : QDialog(parent), answer_(std::move(answer)), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(shellText::passwordDialogTitle);
    setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // Also the launch prompt, which opens before the window manager has placed the main window.
    DialogPlacement::centreOnWindow(this);

    auto* icon = plainLabel({}, this);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.fill"), QSize(32, 32), palette().color(QPalette::WindowText),
                                       devicePixelRatioF()));
    markDecorative(icon);
    auto* reasonLabel = plainLabel(reason, this);
    reasonLabel->setObjectName(QStringLiteral("passwordReason"));
    reasonLabel->setFont(fontFor(TextStyle::Headline));
    reasonLabel->setWordWrap(true);

    field_->setObjectName(QStringLiteral("passwordField"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(shellText::passwordPlaceholder);
    field_->setAccessibleName(shellText::passwordPlaceholder);
    reasonLabel->setBuddy(field_);
    field_->setMinimumWidth(260);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(shellText::cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("passwordCancel"));
    QPushButton* ok = buttons->addButton(shellText::passwordConfirm, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("passwordOK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(reasonLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addWidget(field_);
    layout->addWidget(buttons);
    field_->setFocus();
}

PasswordDialog::~PasswordDialog() {
    // Closed without an answer (its window went away): the caller still hears of it, as a cancel.
    answer(false);
}

void PasswordDialog::done(int result) {
    answer(result == QDialog::Accepted);
    QDialog::done(result);
}

void PasswordDialog::answer(bool accepted) {
    if (!answer_) return;
    auto reply = std::exchange(answer_, nullptr);
    QString typed = field_->text();
    field_->clear();
    if (accepted) {
        reply(PamAuthenticator::takePassword(typed));
    } else {
        PamAuthenticator::takePassword(typed); // wipes what was typed
        reply(std::nullopt);
    }
}

PamAuthenticator::PasswordPrompt PasswordDialog::prompt(QWidget* fallbackParent) {
    QPointer<QWidget> fallback(fallbackParent);
    return [fallback](const QString& reason, PamAuthenticator::PasswordAnswer answer) {
        QWidget* parent = QApplication::activeWindow();
        if (parent == nullptr) parent = fallback;
        auto* dialog = new PasswordDialog(reason, std::move(answer), parent);
        dialog->open();
    };
}

} // namespace tolvo::app
