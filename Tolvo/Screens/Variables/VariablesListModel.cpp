#include "Tolvo/Screens/Variables/VariablesListModel.hpp"

#include <algorithm>
#include <cstdlib>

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

VariablesListModel::Shown VariablesListModel::shownOf(std::shared_ptr<const GroupedVariables> grouped) {
    Shown shown;
    shown.headers.reserve(grouped->sections.size());
    for (const VariableSection& section : grouped->sections) {
        shown.headers.push_back(shown.rows);
        shown.rows += 1 + static_cast<int>(section.variables.size());
    }
    shown.grouped = std::move(grouped);
    return shown;
}

VariablesListModel::Place VariablesListModel::placeIn(const Shown& shown, int row) {
    // The last section whose header is at or before the row.
    const auto header = std::upper_bound(shown.headers.begin(), shown.headers.end(), row) - 1;
    Place place{static_cast<std::size_t>(header - shown.headers.begin()), std::nullopt};
    if (row > *header) place.item = static_cast<std::size_t>(row - *header - 1);
    return place;
}

bool VariablesListModel::sameRow(const Shown& a, int rowOfA, const Shown& b, int rowOfB) {
    const Place pa = placeIn(a, rowOfA), pb = placeIn(b, rowOfB);
    const VariableSection& sa = a.grouped->sections[pa.section];
    const VariableSection& sb = b.grouped->sections[pb.section];
    if (pa.item.has_value() != pb.item.has_value()) return false;
    return pa.item ? sa.variables[*pa.item] == sb.variables[*pb.item] : sa.title == sb.title;
}

VariablesListModel::Place VariablesListModel::placeOf(int row) const {
    return placeIn(shown_, row < hiddenAt_ ? row : row + hidden_);
}

const VariableSection& VariablesListModel::sectionAt(const Place& place) const { return shown_.grouped->sections[place.section]; }

void VariablesListModel::reloadRows() {
    shown_ = shownOf(viewModel_.groupedSnapshot());
    hiddenAt_ = hidden_ = 0;
}

void VariablesListModel::follow() {
    Shown next = shownOf(viewModel_.groupedSnapshot());
    // At least the difference in length is removed or inserted: past the step's limit the rows are
    // not compared (a comparison of 100,000 rows costs the GUI thread milliseconds).
    if (static_cast<std::size_t>(std::abs(next.rows - shown_.rows)) > maximumStepRows) {
        reset(std::move(next));
        return;
    }
    // The rows both lists begin and end with stay; only the stretch between them is replaced. One row
    // added, removed or moved by another program's write is then a few rows' work for the view, and
    // selection and scrolling stay where they are.
    int head = 0;
    while (head < next.rows && head < shown_.rows && sameRow(next, head, shown_, head)) ++head;
    int tail = 0;
    while (tail < next.rows - head && tail < shown_.rows - head &&
           sameRow(next, next.rows - 1 - tail, shown_, shown_.rows - 1 - tail))
        ++tail;
    const int removed = shown_.rows - head - tail, inserted = next.rows - head - tail;
    if (removed == 0 && inserted == 0) {
        shown_ = std::move(next); // the same rows; the snapshot is the view model's newest
        return;
    }
    if (static_cast<std::size_t>(removed + inserted) > maximumStepRows) {
        reset(std::move(next));
        return;
    }
    // In two steps: the removed rows go (the new rows, but for the inserted ones, are the old rows
    // without them), then the inserted rows come.
    if (removed > 0) beginRemoveRows({}, head, head + removed - 1);
    shown_ = std::move(next);
    hiddenAt_ = head;
    hidden_ = inserted;
    if (removed > 0) endRemoveRows();
    if (inserted > 0) {
        beginInsertRows({}, head, head + inserted - 1);
        hidden_ = 0;
        endInsertRows();
    }
}

void VariablesListModel::reset(Shown next) {
    // A search or a large change: the view starts over, and the state keeper restores selection.
    beginResetModel();
    shown_ = std::move(next);
    endResetModel();
    emit rebuilt();
}

Qt::ItemFlags VariablesListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isHeader(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

std::shared_ptr<Variable> VariablesListModel::variableAt(int row) const {
    if (row < 0 || row >= loadedRowCount()) return nullptr;
    const Place place = placeOf(row);
    return place.item ? sectionAt(place).variables[*place.item] : nullptr;
}

bool VariablesListModel::isHeader(int row) const { return row >= 0 && row < loadedRowCount() && !placeOf(row).item; }

std::optional<int> VariablesListModel::modelRow(int shownRow) const {
    if (shownRow < hiddenAt_) return shownRow;
    if (shownRow < hiddenAt_ + hidden_) return std::nullopt;
    return shownRow - hidden_;
}

std::optional<int> VariablesListModel::rowOfSection(const QString& title) const {
    const auto& sections = shown_.grouped->sections;
    for (std::size_t s = 0; s < sections.size(); ++s)
        if (sections[s].title == title) return modelRow(shown_.headers[s]);
    return std::nullopt;
}

std::optional<int> VariablesListModel::rowOfVariable(const Uuid& id) const {
    const auto& sections = shown_.grouped->sections;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& variables = sections[s].variables;
        for (std::size_t i = 0; i < variables.size(); ++i)
            if (variables[i]->id() == id) return modelRow(shown_.headers[s] + 1 + static_cast<int>(i));
    }
    return std::nullopt;
}

QString VariablesListModel::keyOfRow(int row) const {
    const Place place = placeOf(row);
    const VariableSection& section = sectionAt(place);
    return place.item ? QString::fromStdString(section.variables[*place.item]->id().uuidString())
                      : sectionKeyPrefix + section.title;
}

QVariant VariablesListModel::dataOfRow(int row, int role) const {
    const Place place = placeOf(row);
    const VariableSection& section = sectionAt(place);
    if (!place.item) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case SectionTitleRole: return section.title;
        case IsHeaderRole: return true;
        default: return {};
        }
    }
    const Variable& variable = *section.variables[*place.item];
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
