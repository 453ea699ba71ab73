#pragma once

#include "Tolvo/Screens/Settings/FeedbackViewModel.hpp"
#include "Tolvo/UI/Page.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;

namespace tolvo::app {

// "Send Feedback": a category, the message and the optional device block, handed to the mail
// client as a "mailto" link; when no mail client takes it, the "Mail Unavailable" alert, with the
// support address already on the clipboard.
//
// Widgets by name: "feedbackCategoryPicker", "feedbackMessageEditor", "includeDeviceInfoToggle"; the
// toolbar's "cancelAction" and "sendAction".
class FeedbackSheet : public Page {
    Q_OBJECT

public:
    // Uses the clipboard and the alerts of `services`.
    explicit FeedbackSheet(const AppServices& services, FeedbackDevice device = FeedbackDevice::current(),
                           FeedbackViewModel::UrlOpener openUrl = FeedbackViewModel::openWithDesktop, QWidget* parent = nullptr);

    FeedbackViewModel* viewModel() const { return model_; }
    QAction* sendAction() const { return send_; }

    void send();

private:
    void showMailUnavailable();

    FeedbackViewModel* model_;
    QComboBox* category_;
    QPlainTextEdit* message_;
    QCheckBox* includeDeviceInfo_;
    QAction* send_;
};

} // namespace tolvo::app
