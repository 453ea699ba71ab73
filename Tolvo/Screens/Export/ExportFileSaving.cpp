#include "Tolvo/Screens/Export/ExportFileSaving.hpp"

#include <sys/stat.h>

#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"

namespace tolvo::app {

void writeExportFile(const std::filesystem::path& path, std::string_view text, bool holdsSecretValues) {
    mode_t mode = holdsSecretValues ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    // The user may have narrowed the file they save over (a redacted export kept 0600 beside secret
    // ones): the replacement keeps that. The owner's write bit stays, or the next save could not
    // replace it.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode &= (existing.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | S_IRUSR | S_IWUSR;
    platform::writeFileAtomically(path, text, mode);
}

void saveExportFile(BackgroundWork& background, QObject* context, const QString& path, std::string text, bool holdsSecretValues,
                    std::function<void(const ExportSaveFailure& failure)> done) {
    const std::filesystem::path target(path.toStdString());
    background.run<ExportSaveFailure>(
        context,
        [target, text = std::move(text), holdsSecretValues]() -> ExportSaveFailure {
            try {
                writeExportFile(target, text, holdsSecretValues);
                return std::nullopt;
            } catch (const std::system_error& error) {
                return exportText::saveFailedBecause(QString::fromStdString(error.code().message()));
            } catch (const std::exception& error) {
                return exportText::saveFailedBecause(QString::fromStdString(error.what()));
            }
        },
        [done = std::move(done)](ExportSaveFailure failure) {
            if (done) done(failure);
        });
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
