/*
 * Builds the security sheet over a SecuritySettingsViewModel made from the auth manager and the
 * security settings. The sheet holds a status section for the authentication method, the lock
 * switch, and lock behaviour, a test and a reset that are shown only while the lock is on,
 * followed by fixed information rows. Each control sends its change straight to the model. The
 * model's four signals call showAvailability, showSettings and showMessages, which rewrite the
 * widgets from the model's current state. showSettings blocks the controls' signals while it
 * writes them, so redrawing never feeds back into the model, and availability is read again each
 * time the page is shown.
 */
#include "Tolvo/Screens/Settings/SecuritySettingsSheet.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Tolvo/Screens/Settings/SecuritySettingsViewModel.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace text = settingsText::security;

namespace {

// A check box titled from `title`, with `name` (Latin-1) as its object name.
QCheckBox* toggle(const QString& title, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(uiText::literal(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A one-line outcome under a control, hidden while it has nothing to say.
QLabel* outcomeLabel(const char* name, QWidget* parent) {
    // Created empty and hidden; only showOutcome makes it visible.
    auto* label = formLabel(QString(), systemFont(12), QString::fromLatin1(name), parent);
    label->setVisible(false);
    return label;
}

void showOutcome(QLabel* label, const QString& message, Tone tone) {
    label->setText(message);
    setToneColor(label, tone);
    // An empty message hides the line again instead of leaving a blank gap under the control.
    label->setVisible(!message.isEmpty());
}

} // namespace

SecuritySettingsSheet::SecuritySettingsSheet(const AppServices& services, QWidget* parent)
    : Page(services, parent), model_(new SecuritySettingsViewModel(*services.authManager, *services.securitySettings, this)) {
    setObjectName(QStringLiteral("SecuritySettingsView"));
    setTitle(text::title);

    auto* form = SettingsForm::fillingPage(this);

    // 1. Which authentication guards the lock, and whether it can be used.
    authenticationSection_ = form->addSection(model_->statusHeader());
    authenticationSection_->setObjectName(QStringLiteral("authenticationSection"));
    authenticationSection_->footerLabel()->setObjectName(QStringLiteral("authenticationWarning"));
    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusIcon_ = symbolLabel(QString(), 22, Tone::blue, statusRow);
    statusIcon_->setObjectName(QStringLiteral("authenticationStatusIcon"));
    // A fixed width keeps the text column in the same place whatever symbol showAvailability puts
    // in.
    statusIcon_->setFixedWidth(32);
    statusLayout->addWidget(statusIcon_);
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(4);
    methodName_ = formLabel(QString(), systemFont(17, QFont::DemiBold), QStringLiteral("authenticationMethodName"), statusRow);
    availability_ = formLabel(QString(), systemFont(12), QStringLiteral("authenticationAvailability"), statusRow);
    statusColumn->addWidget(methodName_);
    statusColumn->addWidget(availability_);
    // Stretch 1 gives the text column the spare width, which pushes the checkmark to the far end
    // of the row.
    statusLayout->addLayout(statusColumn, 1);
    checkmark_ = symbolLabel(QStringLiteral("checkmark.circle.fill"), 18, Tone::green, statusRow);
    checkmark_->setObjectName(QStringLiteral("authenticationAvailableCheckmark"));
    statusLayout->addWidget(checkmark_);
    authenticationSection_->addRow(statusRow);

    // 2. The lock itself.
    requireSection_ = form->addSection(QString(), QString());
    requireSection_->setObjectName(QStringLiteral("requireSection"));
    requireSection_->footerLabel()->setObjectName(QStringLiteral("requireAuthenticationFooter"));
    auto* requireRow = new QWidget;
    auto* requireLayout = new QVBoxLayout(requireRow);
    requireLayout->setContentsMargins(0, 0, 0, 0);
    requireToggle_ = toggle(text::requireAuthentication, "requireAuthenticationToggle", requireRow);
    requireMessage_ = outcomeLabel("requireAuthenticationMessage", requireRow);
    requireLayout->addWidget(requireToggle_);
    requireLayout->addWidget(requireMessage_);
    requireSection_->addRow(requireRow);
    // The switch shows the asked-for state while the password is checked, then the real one.
    connect(requireToggle_, &QCheckBox::toggled, model_, &SecuritySettingsViewModel::requestSecurityEnabled);

    // 3. While the lock is on: when it locks, a test, and the way out.
    lockBehaviorSection_ = form->addSection(text::lockBehaviorHeader, text::lockBehaviorFooter);
    lockBehaviorSection_->setObjectName(QStringLiteral("lockBehaviorSection"));
    lockOnLaunch_ = toggle(text::lockOnLaunch, "lockOnLaunchToggle", nullptr);
    lockWhenBackgrounded_ = toggle(text::lockWhenBackgrounded, "lockWhenBackgroundedToggle", nullptr);
    lockBehaviorSection_->addRow(lockOnLaunch_);
    lockBehaviorSection_->addRow(lockWhenBackgrounded_);
    auto* timeoutRow = new QWidget;
    auto* timeoutLayout = new QHBoxLayout(timeoutRow);
    timeoutLayout->setContentsMargins(0, 0, 0, 0);
    auto* timeoutLabel = formLabel(text::lockTimeout, font(), QStringLiteral("lockTimeoutLabel"), timeoutRow);
    lockTimeout_ = new QComboBox(timeoutRow);
    lockTimeout_->setObjectName(QStringLiteral("lockTimeoutPicker"));
    lockTimeout_->setAccessibleName(text::lockTimeout);
    // Each item carries its LockTimeout as item data, and the index handler reads that value back
    // rather than relying on the row position.
    for (const auto timeout : SecuritySettingsViewModel::lockTimeouts())
        lockTimeout_->addItem(SecuritySettingsViewModel::lockTimeoutRowText(timeout), QVariant::fromValue(timeout));
    // With the combo box as buddy, the label's shortcut moves focus to the picker.
    timeoutLabel->setBuddy(lockTimeout_);
    timeoutLayout->addWidget(timeoutLabel, 1);
    timeoutLayout->addWidget(lockTimeout_);
    lockBehaviorSection_->addRow(timeoutRow);
    lockBehaviorMessage_ = outcomeLabel("lockBehaviorMessage", nullptr);
    lockBehaviorSection_->addRow(lockBehaviorMessage_);
    connect(lockOnLaunch_, &QCheckBox::toggled, model_, &SecuritySettingsViewModel::setRequireAuthOnLaunch);
    connect(lockWhenBackgrounded_, &QCheckBox::toggled, model_, &SecuritySettingsViewModel::setRequireAuthOnBackground);
    // Also fires when showSettings moves the index, but the signal is blocked then, so only user
    // choices reach the model.
    connect(lockTimeout_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setLockTimeout(lockTimeout_->itemData(index).value<SecuritySettingsViewModel::LockTimeout>());
    });

    testingSection_ = form->addSection(text::testingHeader);
    testingSection_->setObjectName(QStringLiteral("testingSection"));
    auto* testRow = new QWidget;
    auto* testLayout = new QVBoxLayout(testRow);
    testLayout->setContentsMargins(0, 0, 0, 0);
    testButton_ = formButton(QString(), text::testAuthentication, "testAuthenticationButton", Tone::primary, testRow);
    testResult_ = outcomeLabel("testAuthenticationResult", testRow);
    testLayout->addWidget(testButton_);
    testLayout->addWidget(testResult_);
    testingSection_->addRow(testRow);
    connect(testButton_, &QPushButton::clicked, model_, &SecuritySettingsViewModel::testAuthentication);

    troubleshootingSection_ = form->addSection(text::troubleshootingHeader, text::troubleshootingFooter);
    troubleshootingSection_->setObjectName(QStringLiteral("troubleshootingSection"));
    auto* resetRow = new QWidget;
    auto* resetLayout = new QVBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetButton_ = formButton(QStringLiteral("arrow.counterclockwise"), text::resetSecuritySettings, "resetSecurityButton",
                              Tone::red, resetRow);
    resetMessage_ = outcomeLabel("resetSecurityMessage", resetRow);
    resetLayout->addWidget(resetButton_);
    resetLayout->addWidget(resetMessage_);
    troubleshootingSection_->addRow(resetRow);
    connect(resetButton_, &QPushButton::clicked, model_, &SecuritySettingsViewModel::resetSecuritySettings);

    // 4. Where the data is, in this system's own terms.
    FormSection* dataSection = form->addSection(text::dataSecurityHeader);
    dataSection->setObjectName(QStringLiteral("dataSecuritySection"));
    dataSection->addRow(informationRow(QStringLiteral("internaldrive.fill"), text::localStorage, text::localStorageDetail,
                                       QStringLiteral("localStorageRow"), nullptr));
    dataSection->addRow(informationRow(QStringLiteral("icloud.fill"), text::cloudSync, text::cloudSyncDetail,
                                       QStringLiteral("cloudSyncRow"), nullptr));
    dataSection->addRow(informationRow(QStringLiteral("key.fill"), text::secretValues, text::secretValuesDetail,
                                       QStringLiteral("secretValuesRow"), nullptr));

    addDoneAction(settingsText::done);

    connect(model_, &SecuritySettingsViewModel::availabilityChanged, this, &SecuritySettingsSheet::showAvailability);
    connect(model_, &SecuritySettingsViewModel::settingsChanged, this, &SecuritySettingsSheet::showSettings);
    connect(model_, &SecuritySettingsViewModel::messagesChanged, this, &SecuritySettingsSheet::showMessages);
    connect(model_, &SecuritySettingsViewModel::checkingChanged, this, &SecuritySettingsSheet::showSettings);
    // Fills the widgets once from the model, since the signals report only later changes.
    showAvailability();
    showSettings();
    showMessages();
}

void SecuritySettingsSheet::pageShown(bool again) {
    Page::pageShown(again);
    // Availability is read again on every show, so a change made while the sheet was hidden
    // appears.
    model_->refreshAvailability();
}

void SecuritySettingsSheet::showAvailability() {
    authenticationSection_->setHeader(model_->statusHeader());
    // The method's symbol is used both here and on the test button.
    setSymbol(statusIcon_, model_->methodSymbol(), 22, Tone::blue);
    methodName_->setText(model_->methodName());
    availability_->setText(model_->availabilityText());
    setToneColor(availability_, model_->availabilityTone());
    checkmark_->setVisible(model_->showsAvailableCheckmark());
    authenticationSection_->setFooter(model_->warningFooter());
    requireSection_->setFooter(model_->requireFooter());
    testButton_->setIcon(SymbolIcon::icon(model_->methodSymbol()));
}

void SecuritySettingsSheet::showSettings() {
    const bool enabled = model_->isSecurityEnabled();
    {
        // The blockers last until the closing brace, so the setChecked and setCurrentIndex calls
        // below emit no toggled or currentIndexChanged into the model.
        const QSignalBlocker blockers[] = {QSignalBlocker(requireToggle_), QSignalBlocker(lockOnLaunch_),
                                           QSignalBlocker(lockWhenBackgrounded_), QSignalBlocker(lockTimeout_)};
        // While the password is checked, the control that asked shows the asked-for state; then the stored one.
        if (!model_->isChecking()) {
            requireToggle_->setChecked(enabled);
            lockOnLaunch_->setChecked(model_->requireAuthOnLaunch());
            lockWhenBackgrounded_->setChecked(model_->requireAuthOnBackground());
            // If the stored timeout is not in lockTimeouts(), indexOf yields -1 and the picker
            // shows no selection.
            lockTimeout_->setCurrentIndex(
                static_cast<int>(SecuritySettingsViewModel::lockTimeouts().indexOf(model_->lockTimeout())));
        }
    }
    const bool checking = model_->isChecking();
    // Every input is disabled during a check, so no second request can start before the first
    // answers.
    for (QWidget* control : std::initializer_list<QWidget*>{requireToggle_, lockOnLaunch_, lockWhenBackgrounded_, lockTimeout_})
        control->setEnabled(!checking);
    testButton_->setEnabled(!checking);
    resetButton_->setEnabled(!checking);
    // These sections follow the stored lock state rather than the switch, so during a check they
    // stay as they were until the answer arrives.
    lockBehaviorSection_->setVisible(enabled);
    testingSection_->setVisible(enabled);
    troubleshootingSection_->setVisible(enabled);
}

void SecuritySettingsSheet::showMessages() {
    showOutcome(requireMessage_, model_->requireMessage(), Tone::red);
    showOutcome(resetMessage_, model_->resetMessage(), Tone::red);
    showOutcome(lockBehaviorMessage_, model_->lockBehaviorMessage(), Tone::red);
    showOutcome(testResult_, model_->testResult(),
                model_->testResult() == text::authenticationSucceeded ? Tone::green : Tone::red);
}

} // namespace tolvo::app
