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
    connect(&viewModel, &VariablesListViewModel::sectionsChanged, this, &VariablesListModel::follow);
    connect(&viewModel, &VariablesListViewModel::rowsChanged, this, &VariablesListModel::redrawRows);
}

std::vector<VariablesListModel::Row> VariablesListModel::rowsOfViewModel() const {
    std::vector<Row> rows;
    std::size_t count = 0;
    for (const VariableSection& section : viewModel_.sections()) count += 1 + section.variables.size();
    rows.reserve(count);
    for (const VariableSection& section : viewModel_.sections()) {
        rows.push_back(Row{section.title, nullptr});
        for (const auto& variable : section.variables) rows.push_back(Row{{}, variable});
    }
    return rows;
}

void VariablesListModel::reloadRows() { rows_ = rowsOfViewModel(); }

void VariablesListModel::follow() {
    std::vector<Row> rows = rowsOfViewModel();
    const auto same = [](const Row& a, const Row& b) { return a.variable == b.variable && (a.variable || a.title == b.title); };
    // The rows both lists begin and end with stay; only the stretch between them is replaced. One row
    // added, removed or moved by another program's write is then a few rows' work for the view, and
    // selection and scrolling stay where they are.
    std::size_t head = 0;
    while (head < rows.size() && head < rows_.size() && same(rows[head], rows_[head])) ++head;
    std::size_t tail = 0;
    while (tail < rows.size() - head && tail < rows_.size() - head &&
           same(rows[rows.size() - 1 - tail], rows_[rows_.size() - 1 - tail]))
        ++tail;
    const std::size_t removed = rows_.size() - head - tail, inserted = rows.size() - head - tail;
    if (removed == 0 && inserted == 0) return;
    if (removed + inserted > maximumStepRows) {
        // A search or a large change: the view starts over, and the state keeper restores selection.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        emit rebuilt();
        return;
    }
    const int first = static_cast<int>(head);
    if (removed > 0) {
        beginRemoveRows({}, first, first + static_cast<int>(removed) - 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                    rows_.begin() + static_cast<std::ptrdiff_t>(head + removed));
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, first, first + static_cast<int>(inserted) - 1);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(head)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(head + inserted)));
        endInsertRows();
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
