#include "Tolvo/UI/AlertPresenter.hpp"

#include <algorithm>
#include <stdexcept>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "Tolvo/UI/AccessibilitySeal.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

AlertRequest withDefaultButton(AlertRequest request) {
    if (request.buttons.empty()) request.buttons.push_back({uiText::ok, AlertButtonRole::Normal});
    return request;
}

QMessageBox::ButtonRole messageBoxRole(AlertButtonRole role) {
    switch (role) {
    case AlertButtonRole::Cancel: return QMessageBox::RejectRole;
    case AlertButtonRole::Destructive: return QMessageBox::DestructiveRole;
    case AlertButtonRole::Normal: break;
    }
    return QMessageBox::AcceptRole;
}

// Qt sizes a message box from its bold text alone, which for a short question gives a box about 200
// pixels wide: the title bar cuts the title and the explanation wraps over five lines or more. The
// text column instead gets the width of its longest line, within these bounds.
constexpr int minimumTextWidth = 300;
constexpr int maximumTextWidth = 460;
// Room the title bar takes besides the title (its buttons and margins), beyond the text column.
constexpr int titleBarExtra = 40;

int longestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

int AlertPresenter::textWidthFor(const AlertRequest& request, const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    // The window manager shows the title followed by " — <application>".
    const QString shownTitle = request.title + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const int wanted =
        std::max({longestLine(QFontMetrics(bold), request.text), longestLine(QFontMetrics(font), request.informativeText),
                  QFontMetrics(font).horizontalAdvance(shownTitle) + titleBarExtra});
    return std::clamp(wanted, minimumTextWidth, maximumTextWidth);
}

namespace {

int cancelIndex(const AlertRequest& request) {
    for (std::size_t i = 0; i < request.buttons.size(); ++i)
        if (request.buttons[i].role == AlertButtonRole::Cancel) return static_cast<int>(i);
    return -1;
}

} // namespace

QStringList AlertRequest::buttonTexts() const {
    QStringList texts;
    for (const AlertButton& button : buttons) texts.append(button.text);
    return texts;
}

AlertPresenter::AlertPresenter(QObject* parent) : QObject(parent) {}

QMessageBox* AlertPresenter::buildMessageBox(QWidget* parent, const AlertRequest& original) {
    const AlertRequest request = withDefaultButton(original);
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    auto* box = new QMessageBox(request.icon, plainWindowTitle(request.title), request.text, QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("alert"));
    box->setInformativeText(request.informativeText);
    // Alerts name what they act on (a project, a key, a file): shown as written, never as markup.
    showAsPlainText(box);
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    DialogPlacement::centreOnWindow(box);

    QPushButton* fallbackDefault = nullptr;
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const AlertButton& spec = request.buttons[i];
        QPushButton* button = box->addButton(spec.text, messageBoxRole(spec.role));
        buttons.push_back(button);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setProperty("alertButtonIndex", static_cast<int>(i));
        if (spec.role == AlertButtonRole::Destructive) {
            button->setProperty("destructive", true);
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, QColor(0xD7, 0x00, 0x15));
            button->setPalette(palette);
        } else if (fallbackDefault == nullptr) {
            fallbackDefault = button;
        }
    }
    const int cancel = cancelIndex(request);
    if (cancel >= 0) {
        QPushButton* cancelButton = buttons[static_cast<std::size_t>(cancel)];
        box->setDefaultButton(cancelButton);
        box->setEscapeButton(cancelButton);
    } else if (fallbackDefault != nullptr) {
        // Without a cancel button the default is the first harmless one, never a destructive one.
        box->setDefaultButton(fallbackDefault);
        if (request.buttons.size() == 1) box->setEscapeButton(fallbackDefault);
    }
    // Set last: the message box rebuilds its layout whenever its texts or icon change.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(textWidthFor(request, box->font()));
    return box;
}

void AlertPresenter::ask(QWidget* parent, const AlertRequest& original) {
    // What a widget behind the lock asks (a late outcome of its work) waits for the unlock: it may
    // name what the lock hides.
    if (AccessibilitySeal::isSealed(parent)) {
        AccessibilitySeal::whenUnsealed(parent, [self = QPointer<AlertPresenter>(this), parent, original] {
            if (self) self->ask(parent, original);
        });
        return;
    }
    const AlertRequest request = withDefaultButton(original);
    if (!script_.empty()) {
        const std::optional<QString> answer = script_.front();
        script_.pop_front();
        recorded_.push_back(request);
        int index = -1;
        if (answer) {
            index = static_cast<int>(request.buttonTexts().indexOf(*answer));
            if (index < 0)
                throw std::logic_error("scripted alert answer \"" + answer->toStdString() + "\" is not a button of \"" +
                                       request.text.toStdString() + "\"");
        }
        if (index >= 0 && request.buttons[static_cast<std::size_t>(index)].onChosen)
            request.buttons[static_cast<std::size_t>(index)].onChosen();
        return;
    }

    QMessageBox* box = buildMessageBox(parent, request);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> anchor(parent);
    const bool anchored = parent != nullptr;
    connect(box, &QMessageBox::finished, box, [box, anchor, anchored, buttons = request.buttons] {
        QAbstractButton* clicked = box->clickedButton();
        if (clicked == nullptr || (anchored && anchor == nullptr)) return;
        const auto index = static_cast<std::size_t>(clicked->property("alertButtonIndex").toInt());
        if (index < buttons.size() && buttons[index].onChosen) buttons[index].onChosen();
    });
    box->open();
}

void AlertPresenter::inform(QWidget* parent, const QString& title, const QString& message, std::function<void()> onDismissed) {
    AlertRequest request{title, title, message, {{uiText::ok, AlertButtonRole::Normal, std::move(onDismissed)}}};
    ask(parent, request);
}

void AlertPresenter::confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                             const QString& cancelText, bool destructive, std::function<void()> onConfirmed) {
    AlertRequest request{
        title,
        title,
        message,
        {{cancelText, AlertButtonRole::Cancel},
         {confirmText, destructive ? AlertButtonRole::Destructive : AlertButtonRole::Normal, std::move(onConfirmed)}}};
    ask(parent, request);
}

void AlertPresenter::scriptNextAnswer(const QString& buttonText) { script_.emplace_back(buttonText); }

void AlertPresenter::scriptNextDismissal() { script_.emplace_back(std::nullopt); }

} // namespace tolvo::app
