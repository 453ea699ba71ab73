#pragma once

#include "Tolvo/UI/Page.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tolvo::app {

class FormSection;
class SecuritySettingsViewModel;

// "Security & Privacy": the authentication status, the app lock switch with its details while it is
// on, a test of the authentication, the reset, and where the data is kept.
//
// Widgets by name: "authenticationStatusIcon", "authenticationMethodName", "authenticationAvailability",
// "authenticationAvailableCheckmark", "requireAuthenticationToggle", "requireAuthenticationMessage",
// "lockBehaviorSection" ("lockOnLaunchToggle", "lockWhenBackgroundedToggle", "lockTimeoutPicker", "lockBehaviorMessage"),
// "testingSection" ("testAuthenticationButton", "testAuthenticationResult"), "troubleshootingSection"
// ("resetSecurityButton", "resetSecurityMessage"), "dataSecuritySection"; the toolbar's "doneAction".
class SecuritySettingsSheet : public Page {
    Q_OBJECT

public:
    // Uses the authenticator and the lock preferences of `services`.
    explicit SecuritySettingsSheet(const AppServices& services, QWidget* parent = nullptr);

    SecuritySettingsViewModel* viewModel() const { return model_; }
    FormSection* authenticationSection() const { return authenticationSection_; }
    FormSection* requireSection() const { return requireSection_; }

protected:
    void pageShown(bool again) override;

private:
    void showAvailability();
    void showSettings();
    void showMessages();

    SecuritySettingsViewModel* model_;
    FormSection* authenticationSection_;
    FormSection* requireSection_;
    FormSection* lockBehaviorSection_;
    FormSection* testingSection_;
    FormSection* troubleshootingSection_;
    QLabel* statusIcon_;
    QLabel* methodName_;
    QLabel* availability_;
    QLabel* checkmark_;
    QCheckBox* requireToggle_;
    QLabel* requireMessage_;
    QCheckBox* lockOnLaunch_;
    QCheckBox* lockWhenBackgrounded_;
    QComboBox* lockTimeout_;
    QLabel* lockBehaviorMessage_;
    QPushButton* testButton_;
    QLabel* testResult_;
    QPushButton* resetButton_;
    QLabel* resetMessage_;
};

} // namespace tolvo::app
