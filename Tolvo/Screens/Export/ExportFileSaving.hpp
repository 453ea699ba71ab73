#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

class QObject;

namespace tolvo::app {

class BackgroundWork;

// Writes an export text as the file at `path`, replacing it whole (temporary file, flush, rename):
// mode 0600 from creation when the text holds secret values, 0644 otherwise. Throws
// std::system_error.
void writeExportFile(const std::filesystem::path& path, std::string_view text, bool holdsSecretValues);

// The same on a worker; `done` gets whether the file was written, on the thread of `context`
// unless `context` is gone by then.
void saveExportFile(BackgroundWork& background, QObject* context, const QString& path, std::string text, bool holdsSecretValues,
                    std::function<void(bool saved)> done);

// The save dialog of an export: the suggested file name and the format's file filter.
FileDialogRequest exportSaveRequest(const std::string& suggestedName, ExportFormat format);

} // namespace tolvo::app
