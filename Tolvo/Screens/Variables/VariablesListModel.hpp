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

struct GroupedVariables;
struct VariableSection;
class VariablesListViewModel;

// The variables list as one column of rows: each section's header row ("A"), then its variables.
// Header rows can be neither chosen nor focused, so the keyboard moves over variables only. The row
// key is the variable's id text, or "section_" + title for a header. Follows its view model: when the
// sections change, the rows that differ are removed and inserted (the whole model is reset only for a
// search or a change of many rows); single rows are redrawn when the copy note moves or a value changes.
// The rows are read from the view model's grouped snapshot it holds, not copied, so following a list of
// 100,000 costs a comparison of the rows that stayed, not a copy of them all.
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
    int loadedRowCount() const override { return shown_.rows - hidden_; }
    QString keyOfRow(int row) const override;
    QVariant dataOfRow(int row, int role) const override;

private:
    // The shown sections with the row each section's header takes.
    struct Shown {
        std::shared_ptr<const GroupedVariables> grouped;
        std::vector<int> headers;
        int rows = 0;
    };
    // A row of a Shown: its section, and the variable's place in it (none for the header).
    struct Place {
        std::size_t section = 0;
        std::optional<std::size_t> item;
    };
    // Beyond this many rows removed plus inserted, a change resets the model instead.
    static constexpr std::size_t maximumStepRows = 64;

    static Shown shownOf(std::shared_ptr<const GroupedVariables> grouped);
    static Place placeIn(const Shown& shown, int row);
    static bool sameRow(const Shown& a, int rowOfA, const Shown& b, int rowOfB);
    // The place of a model row: rows from `hiddenAt_` on skip the `hidden_` rows not inserted yet.
    Place placeOf(int row) const;
    // The model row of a row of shown_ (none while it waits to be inserted).
    std::optional<int> modelRow(int shownRow) const;
    const VariableSection& sectionAt(const Place& place) const;
    void follow();
    void reset(Shown next);
    void redrawRows(const std::vector<Uuid>& ids);

    const VariablesListViewModel& viewModel_;
    Shown shown_;
    int hiddenAt_ = 0;
    int hidden_ = 0;
};

} // namespace tolvo::app
