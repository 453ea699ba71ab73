#include "Tolvo/Screens/Variables/VariablesListModel.hpp"

#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Variables/VariableRow.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"

namespace tolvo::app {

namespace {
const QString sectionKeyPrefix = QStringLiteral("section_");
}

VariablesListModel::VariablesListModel(const VariablesListViewModel& viewModel, QObject* parent)
    : RebuildingListModel(parent), viewModel_(viewModel) {
    reloadRows();
    connect(&viewModel, &VariablesListViewModel::sectionsChanged, this, &VariablesListModel::rebuild);
    connect(&viewModel, &VariablesListViewModel::rowsChanged, this, &VariablesListModel::redrawRows);
}

void VariablesListModel::reloadRows() {
    rows_.clear();
    for (const VariableSection& section : viewModel_.sections()) {
        rows_.push_back(Row{section.title, nullptr});
        for (const auto& variable : section.variables) rows_.push_back(Row{{}, variable});
    }
}

Qt::ItemFlags VariablesListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isHeader(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

std::shared_ptr<Variable> VariablesListModel::variableAt(int row) const {
    if (row < 0 || row >= loadedRowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(row)].variable;
}

bool VariablesListModel::isHeader(int row) const {
    return row >= 0 && row < loadedRowCount() && !rows_[static_cast<std::size_t>(row)].variable;
}

std::optional<int> VariablesListModel::rowOfSection(const QString& title) const {
    for (int row = 0; row < loadedRowCount(); ++row)
        if (isHeader(row) && rows_[static_cast<std::size_t>(row)].title == title) return row;
    return std::nullopt;
}

std::optional<int> VariablesListModel::rowOfVariable(const Uuid& id) const {
    for (int row = 0; row < loadedRowCount(); ++row) {
        const auto& variable = rows_[static_cast<std::size_t>(row)].variable;
        if (variable && variable->id() == id) return row;
    }
    return std::nullopt;
}

QString VariablesListModel::keyOfRow(int row) const {
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    return entry.variable ? QString::fromStdString(entry.variable->id().uuidString()) : sectionKeyPrefix + entry.title;
}

QVariant VariablesListModel::dataOfRow(int row, int role) const {
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    if (!entry.variable) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case SectionTitleRole: return entry.title;
        case IsHeaderRole: return true;
        default: return {};
        }
    }
    const Variable& variable = *entry.variable;
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(variable.key());
    case IsHeaderRole: return false;
    case VariableRowDelegate::TextsRole:
        return QVariant::fromValue(variableRowTexts(variable, viewModel_.flashOf(variable.id()), variable.isShared()));
    case Qt::AccessibleTextRole:
        return accessibleRowText(variableRowTexts(variable, viewModel_.flashOf(variable.id()), variable.isShared()));
    default: return {};
    }
}

void VariablesListModel::redrawRows(const std::vector<Uuid>& ids) {
    for (const Uuid& id : ids) {
        if (const auto row = rowOfVariable(id)) {
            const QModelIndex changed = index(*row);
            emit dataChanged(changed, changed);
        }
    }
}

} // namespace tolvo::app
