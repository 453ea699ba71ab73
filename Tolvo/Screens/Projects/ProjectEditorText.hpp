#pragma once

#include <QString>

// The texts of the project editor, in one table.
namespace tolvo::app::projectEditorText {

inline const QString newProjectTitle = QStringLiteral("New Project");
inline const QString editProjectTitle = QStringLiteral("Edit Project");
inline const QString nameHeader = QStringLiteral("Name");
inline const QString namePrompt = QStringLiteral("Project Name");
inline const QString iconHeader = QStringLiteral("Icon");
inline const QString previewHeader = QStringLiteral("Preview");
// Under the preview's name, and in the preview's place of an empty name.
inline const QString previewCaption = QStringLiteral("Preview");
inline const QString previewPlaceholderName = QStringLiteral("Project Name");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString create = QStringLiteral("Create");
inline const QString save = QStringLiteral("Save");

inline const QString saveFailedTitle = QStringLiteral("Could Not Save Project");

} // namespace tolvo::app::projectEditorText
