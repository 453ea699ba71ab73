#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

class QObject;

namespace tolvo::app {

class BackgroundWork;

// Writes an export text as the file at `path`, replacing it whole (temporary file, flush, rename;
// on failure the old file stays as it was): mode 0600 from creation when the text holds secret
// values, 0644 otherwise, and never wider than the file it replaces (a 0600 file stays 0600 whatever
// is written into it). Throws std::system_error.
void writeExportFile(const std::filesystem::path& path, std::string_view text, bool holdsSecretValues);

// Why a save failed, as the user reads it; none when the file was written.
using ExportSaveFailure = std::optional<QString>;

// writeExportFile on a worker; `done` gets the failure, if any, on the thread of `context` unless
// `context` is gone by then.
void saveExportFile(BackgroundWork& background, QObject* context, const QString& path, std::string text, bool holdsSecretValues,
                    std::function<void(const ExportSaveFailure& failure)> done);

// The save dialog of an export: the suggested file name and the format's file filter.
FileDialogRequest exportSaveRequest(const std::string& suggestedName, ExportFormat format);

} // namespace tolvo::app
