#include "Tolvo/Screens/Export/ShareViewModel.hpp"

#include <stdexcept>

#include <QDesktopServices>

#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Screens/Export/ExportFileSaving.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"
#include "Tolvo/Screens/Export/ShareFileFolder.hpp"

namespace tolvo::app {

namespace {
template <class Service>
Service& required(Service* service, const char* name) {
    if (service == nullptr) throw std::invalid_argument(std::string("ShareViewModel needs ") + name);
    return *service;
}
} // namespace

ShareViewModel::ShareViewModel(std::string content, std::string fileName, bool holdsSecretValues, Services services,
                               QObject* parent)
    : QObject(parent), content_(std::move(content)), fileName_(std::move(fileName)), holdsSecretValues_(holdsSecretValues),
      folder_(required(services.folder, "a share folder")), clipboard_(required(services.clipboard, "a clipboard")),
      background_(required(services.background, "background work")), openUrl_(std::move(services.openUrl)), lock_(services.lock) {
    if (!openUrl_) openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

std::optional<std::filesystem::path> ShareViewModel::sharedFile() const {
    if (sharedFile_ && folder_.files().contains(*sharedFile_)) return sharedFile_;
    return std::nullopt;
}

void ShareViewModel::setStatus(const QString& status) {
    status_ = status;
    emit statusChanged();
}

bool ShareViewModel::saveTo(const QString& path) {
    if (saving_ || LockGate::refuses(lock_)) return false;
    saving_ = true;
    emit savingChanged();
    saveExportFile(background_, this, path, content_, holdsSecretValues_, [this](const ExportSaveFailure& failure) {
        saving_ = false;
        emit savingChanged();
        setStatus(failure.value_or(exportText::savedStatus));
    });
    choiceMade();
    return true;
}

bool ShareViewModel::copyToClipboard() {
    const QString text = QString::fromStdString(content_);
    const bool copied = holdsSecretValues_ ? clipboard_.copySecretToClipboard(text) : clipboard_.copyToClipboard(text);
    if (!copied) return false;
    setStatus(exportText::copiedStatus);
    choiceMade();
    return true;
}

bool ShareViewModel::openInDefaultApplication() {
    if (LockGate::refuses(lock_)) return false;
    if (!sharedFile()) sharedFile_ = folder_.write(fileName_, content_);
    if (!sharedFile_) {
        setStatus(exportText::shareFileFailedStatus);
        return false;
    }
    const bool opened = openUrl_(QUrl::fromLocalFile(QString::fromStdString(sharedFile_->string())));
    setStatus(opened ? exportText::openedStatus : exportText::openFailedStatus);
    choiceMade();
    return opened;
}

void ShareViewModel::choiceMade() {
    // Without a shared file there is nothing to wipe.
    if (const auto file = sharedFile()) folder_.wipeLater(*file, wipeDelay);
}

} // namespace tolvo::app
