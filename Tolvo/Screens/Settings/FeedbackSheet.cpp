#include "Tolvo/Screens/Settings/FeedbackSheet.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace text = settingsText::feedback;

FeedbackSheet::FeedbackSheet(const AppServices& services, FeedbackDevice device, FeedbackViewModel::UrlOpener openUrl,
                             QWidget* parent)
    : Page(services, parent), model_(new FeedbackViewModel(services.clipboard, std::move(device), std::move(openUrl), this)) {
    setObjectName(QStringLiteral("FeedbackView"));
    setTitle(text::title);

    auto* form = SettingsForm::fillingPage(this);
    form->addWidget(sheetHeading(QStringLiteral("envelope.fill"), text::title, text::subtitle, nullptr));

    FormSection* categorySection = form->addSection(text::categoryHeader);
    category_ = new QComboBox;
    category_->setObjectName(QStringLiteral("feedbackCategoryPicker"));
    category_->setAccessibleName(text::categoryHeader);
    for (const FeedbackCategory category : feedbackCategory::allCases())
        category_->addItem(SymbolIcon::icon(feedbackCategory::icon(category)), feedbackCategory::title(category),
                           static_cast<int>(category));
    category_->setCurrentIndex(static_cast<int>(model_->category()));
    categorySection->addRow(category_);
    connect(category_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_->setCategory(static_cast<FeedbackCategory>(category_->itemData(index).toInt())); });

    FormSection* messageSection = form->addSection(text::messageHeader, text::messageFooter);
    message_ = new QPlainTextEdit;
    message_->setObjectName(QStringLiteral("feedbackMessageEditor"));
    message_->setAccessibleName(text::messageHeader);
    message_->setAccessibleDescription(text::messageFooter);
    message_->setFixedHeight(132);
    message_->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control; the message is prose, not code.
    message_->setTabChangesFocus(true);
    messageSection->addRow(message_);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] { model_->setMessage(message_->toPlainText()); });

    FormSection* deviceSection = form->addSection(QString(), text::deviceInfoFooter);
    includeDeviceInfo_ = new QCheckBox(uiText::literal(text::includeDeviceInfo));
    includeDeviceInfo_->setObjectName(QStringLiteral("includeDeviceInfoToggle"));
    includeDeviceInfo_->setToolTip(model_->deviceInfo());
    includeDeviceInfo_->setChecked(model_->includeDeviceInfo());
    deviceSection->addRow(includeDeviceInfo_);
    connect(includeDeviceInfo_, &QCheckBox::toggled, model_, &FeedbackViewModel::setIncludeDeviceInfo);

    auto* cancel = new QAction(settingsText::cancel, this);
    cancel->setObjectName(QStringLiteral("cancelAction"));
    connect(cancel, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(cancel, ToolbarPlacement::Cancellation);
    send_ = new QAction(text::send, this);
    send_->setObjectName(QStringLiteral("sendAction"));
    send_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    send_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    send_->setEnabled(model_->canSend());
    connect(send_, &QAction::triggered, this, &FeedbackSheet::send);
    connect(model_, &FeedbackViewModel::canSendChanged, send_, &QAction::setEnabled);
    addToolbarItem(send_, ToolbarPlacement::Confirmation);
    addAction(send_);

    setFocusProxy(message_);
}

void FeedbackSheet::send() {
    switch (model_->send()) {
    case FeedbackViewModel::SendOutcome::handedOver: dismiss(); return;
    case FeedbackViewModel::SendOutcome::mailUnavailable: showMailUnavailable(); return;
    case FeedbackViewModel::SendOutcome::nothingToSend: return;
    }
}

void FeedbackSheet::showMailUnavailable() {
    if (services().alerts == nullptr) return;
    AlertRequest request{text::mailUnavailableTitle,
                         text::mailUnavailableTitle,
                         text::mailUnavailableMessage,
                         {{text::copyEmailAddress, AlertButtonRole::Normal, [this] { model_->copySupportAddress(); }},
                          {text::ok, AlertButtonRole::Cancel, {}}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

} // namespace tolvo::app
