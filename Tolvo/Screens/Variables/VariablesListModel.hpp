#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"

namespace tolvo {
class Variable;
}

namespace tolvo::app {

class VariablesListViewModel;

// The variables list as one column of rows: each section's header row ("A"), then its variables.
// Header rows can be neither chosen nor focused, so the keyboard moves over variables only. The row
// key is the variable's id text, or "section_" + title for a header. Follows its view model: when the
// sections change, the rows that differ are removed and inserted (the whole model is reset only for a
// search or a change of many rows); single rows are redrawn when the copy note moves or a value changes.
class VariablesListModel : public RebuildingListModel {
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = FirstCustomRole, // bool
        SectionTitleRole,               // QString, header rows only
    };

    explicit VariablesListModel(const VariablesListViewModel& viewModel, QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The variable of a row; null for a header row.
    std::shared_ptr<Variable> variableAt(int row) const;
    bool isHeader(int row) const;
    // The header row of a section title.
    std::optional<int> rowOfSection(const QString& title) const;
    std::optional<int> rowOfVariable(const Uuid& id) const;

protected:
    void reloadRows() override;
    int loadedRowCount() const override { return static_cast<int>(rows_.size()); }
    QString keyOfRow(int row) const override;
    QVariant dataOfRow(int row, int role) const override;

private:
    struct Row {
        QString title;                      // header rows
        std::shared_ptr<Variable> variable; // variable rows
    };
    // Beyond this many rows removed plus inserted, a change resets the model instead.
    static constexpr std::size_t maximumStepRows = 64;

    std::vector<Row> rowsOfViewModel() const;
    void follow();
    void redrawRows(const std::vector<Uuid>& ids);

    const VariablesListViewModel& viewModel_;
    std::vector<Row> rows_;
};

} // namespace tolvo::app
