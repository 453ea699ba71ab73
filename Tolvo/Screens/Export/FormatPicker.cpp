#include "Tolvo/Screens/Export/FormatPicker.hpp"

#include <QComboBox>

#include "Tolvo/Screens/Export/ExportText.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
} // namespace

QComboBox* makeFormatPicker(QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(exportText::format);
    for (ExportFormat format : allExportFormats)
        picker->addItem(SymbolIcon::icon(qText(icon(format))), qText(rawValue(format)), static_cast<int>(format));
    picker->setMinimumWidth(140);
    return picker;
}

std::optional<ExportFormat> pickedFormat(const QComboBox* picker) {
    const QVariant value = picker->currentData();
    if (!value.isValid()) return std::nullopt;
    return static_cast<ExportFormat>(value.toInt());
}

void selectFormat(QComboBox* picker, ExportFormat format) {
    const int index = picker->findData(static_cast<int>(format));
    if (index >= 0 && index != picker->currentIndex()) picker->setCurrentIndex(index);
}

} // namespace tolvo::app
