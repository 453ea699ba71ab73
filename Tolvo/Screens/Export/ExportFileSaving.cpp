#include "Tolvo/Screens/Export/ExportFileSaving.hpp"

#include <sys/stat.h>

#include "Platform/AtomicFile.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"

namespace tolvo::app {

void writeExportFile(const std::filesystem::path& path, std::string_view text, bool holdsSecretValues) {
    const mode_t mode = holdsSecretValues ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    platform::writeFileAtomically(path, text, mode);
}

void saveExportFile(BackgroundWork& background, QObject* context, const QString& path, std::string text, bool holdsSecretValues,
                    std::function<void(bool saved)> done) {
    const std::filesystem::path target(path.toStdString());
    background.run<bool>(
        context,
        [target, text = std::move(text), holdsSecretValues] {
            try {
                writeExportFile(target, text, holdsSecretValues);
                return true;
            } catch (...) {
                return false;
            }
        },
        std::move(done));
}

FileDialogRequest exportSaveRequest(const std::string& suggestedName, ExportFormat format) {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.title = exportText::saveDialogTitle;
    request.suggestedName = QString::fromStdString(suggestedName);
    request.defaultSuffix = QString::fromUtf8(fileExtension(format).data(), static_cast<qsizetype>(fileExtension(format).size()));
    switch (format) {
    case ExportFormat::dotenv: request.nameFilters = {exportText::dotenvFilter}; break;
    case ExportFormat::json: request.nameFilters = {exportText::jsonFilter}; break;
    case ExportFormat::yaml: request.nameFilters = {exportText::yamlFilter}; break;
    case ExportFormat::xcconfig: request.nameFilters = {exportText::xcconfigFilter}; break;
    }
    return request;
}

} // namespace tolvo::app
