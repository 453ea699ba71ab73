#pragma once

#include <optional>

#include "TolvoCore/Services/ExportFormat.hpp"

class QComboBox;
class QWidget;

namespace tolvo::app {

// The "Format" picker of the export screens: one entry per format in the usual order, each its
// name (".env", "JSON", "YAML", "xcconfig") with its symbol.
QComboBox* makeFormatPicker(QWidget* parent);
std::optional<ExportFormat> pickedFormat(const QComboBox* picker);
void selectFormat(QComboBox* picker, ExportFormat format);

} // namespace tolvo::app
