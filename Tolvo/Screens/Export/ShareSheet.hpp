#pragma once

#include <string>

#include <QDialog>
#include <QPointer>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "Tolvo/Screens/Export/ShareViewModel.hpp"
#include "Tolvo/UI/AppServices.hpp"

class QLabel;
class QPushButton;

namespace tolvo::app {

// The share dialog: titled "Share", it shows the file name and offers "Save to File...", "Copy to
// Clipboard", "Open in Default Application" (asking first when the text holds secret values) and
// "Close". Window-modal over its window; deletes itself once closed. The shared file's wipes stay
// scheduled when it closes (see ShareViewModel): the application asked to open it may still be reading.
// Named "shareSheet"; its controls "shareFileName", "shareSecretsNote", "shareSaveButton",
// "shareCopyButton", "shareOpenButton", "shareStatus" and "shareCloseButton".
class ShareSheet : public QDialog {
    Q_OBJECT

public:
    // `openUrl` replaces the desktop's opener (tests).
    ShareSheet(std::string content, std::string fileName, ExportFormat format, bool holdsSecretValues,
               const AppServices& services, QWidget* parent, std::function<bool(const QUrl&)> openUrl = {});

    ShareViewModel& viewModel() const { return *viewModel_; }

    // Shows the dialog and returns at once; asked for from behind the lock, once the lock is gone.
    void present();

    void saveToFile();
    void openInDefaultApplication();

private:
    void refreshStatus();

    AppServices services_;
    ExportFormat format_;
    // The page that asked for the share; the dialog itself belongs to its window.
    QPointer<QWidget> asker_;
    ShareViewModel* viewModel_;
    QPushButton* save_;
    QLabel* status_;
};

} // namespace tolvo::app
