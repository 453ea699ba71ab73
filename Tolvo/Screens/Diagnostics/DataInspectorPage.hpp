#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

#include "Tolvo/UI/Page.hpp"

class QAbstractButton;
class QButtonGroup;
class QCommandLinkButton;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStackedLayout;

namespace tolvo {
class EnvironmentGroup;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class DataInspectorViewModel;
class EmptyStateView;
class InspectorListModel;
class SheetDialog;
class VariableEditorInspectorSheet;

// "Inspector de Datos": the summary, the quick repair, the filter, the variables with their links,
// the environments without a project and the danger zone. Rows offer "Reparar" (where it applies),
// "Editar" and "Eliminar" in their context menu; Return edits and Delete deletes the current row.
// Every deletion and the repair ask first and are saved at once; a failed save is reported in an
// alert.
//
// Widgets by name: "inspectorSearchField", "summaryVariablesValue", "summaryOrphansValue",
// "summaryNoIDValue", "quickActionsSection" with "repairProblemsButton", "filterButton" (one per
// filter, in order), "variablesCountLabel", "inspectorList", "inspectorEmptyState",
// "orphanEnvironmentsSection" with "orphanEnvironmentsHeader" and "orphanEnvironmentsList",
// "deleteAllButton", "deleteAllFooter"; the action "inspectorDoneAction".
class DataInspectorPage : public Page {
    Q_OBJECT

public:
    explicit DataInspectorPage(const AppServices& services, QWidget* parent = nullptr);

    DataInspectorViewModel* viewModel() const { return viewModel_; }
    QListView* listView() const { return list_; }
    // The variable shown in a row of the list.
    std::shared_ptr<Variable> variableAtRow(int row) const;
    // The editor sheet while it is open.
    SheetDialog* editorSheet() const;

    // The confirmations and what follows them.
    void requestDeleteVariable(const std::shared_ptr<Variable>& variable);
    void requestDeleteAll();
    void requestDeleteEnvironment(const std::shared_ptr<EnvironmentGroup>& environment);
    void requestRepair();
    void repairProjectID(const std::shared_ptr<Variable>& variable);
    // Opens the editor for the variable in a sheet of its own.
    void edit(const std::shared_ptr<Variable>& variable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void reportFailure(const std::optional<QString>& error);
    // reportFailure as the writers' continuation.
    std::function<void(const std::optional<QString>&)> failureReporter();

    DataInspectorViewModel* viewModel_;
    InspectorListModel* model_;
    QLineEdit* search_;
    QLabel* summaryVariables_;
    QLabel* summaryOrphans_;
    QLabel* summaryNoID_;
    QWidget* quickActions_;
    QCommandLinkButton* repairButton_;
    QButtonGroup* filters_;
    QLabel* countLabel_;
    QStackedLayout* listStack_;
    QListView* list_;
    EmptyStateView* empty_;
    QWidget* orphanSection_;
    QLabel* orphanHeader_;
    QListWidget* orphanList_;
    QLabel* deleteAllFooter_;
    QPointer<SheetDialog> editor_;
};

} // namespace tolvo::app
