#pragma once

#include <memory>

#include <QString>

#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/UI/Page.hpp"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace tolvo {
class EnvironmentGroup;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class InteractiveSectionIndexView;
class VariableViewModel;
class VariablesListDelegate;
class VariablesListModel;
class VariablesListViewModel;

// The variables of one environment of a project, in lettered sections with an index strip, narrowed
// by a search on the key. Rows open the variable's editor; their context menu copies, edits and
// deletes. Screens it opens (the editor, the environment's editor, import, export) are pushed as
// routes onto the page's own stack.
//
// Keyboard: Ctrl+C copies the current row, Delete (or Backspace) asks to delete it, Return opens it;
// the search field, the list and the strip are in the tab order.
//
// Widgets by name: "variableSearchField", "variablesList", "sectionIndex" (in "sectionIndexCapsule"),
// "emptyVariablesView" (with "emptyStateAction" and "importFromFileButton"), "variableSearchUnavailableView"
// (with "variableSearchUnavailableTitle"); toolbar actions "addVariableAction" and "moreAction", whose menu holds
// "editEnvironmentAction", "importAction" and "exportAction"; row menu actions "copyVariableAction",
// "editVariableAction" and "deleteVariableAction".
class VariablesListPage : public Page {
    Q_OBJECT

public:
    // Uses the model context, the alerts, the keychain, the clipboard and the background work of
    // `services`. `flashTimer` ends the copy note (a Qt timer when none).
    VariablesListPage(const AppServices& services, std::shared_ptr<Project> project,
                      std::shared_ptr<EnvironmentGroup> environment, std::unique_ptr<SingleShotTimer> flashTimer = nullptr,
                      QWidget* parent = nullptr);
    ~VariablesListPage() override;

    VariablesListViewModel& viewModel() const { return *viewModel_; }
    VariablesListModel* model() const { return model_; }
    QListView* listView() const { return list_; }
    InteractiveSectionIndexView* sectionIndex() const { return strip_; }
    QAction* exportAction() const { return export_; }

    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    // The row actions, as the menu, the keyboard and a click run them.
    void addVariable();
    void editVariable(const std::shared_ptr<Variable>& variable);
    void copyVariable(const std::shared_ptr<Variable>& variable);
    // Asks "¿Eliminar variable?"; "Eliminar" deletes it and saves at once.
    void requestDelete(const std::shared_ptr<Variable>& variable);
    // Scrolls the list so that the section's header is at the top.
    void scrollToSection(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEmptyView();
    void updateContentState();
    void placeStrip();
    std::shared_ptr<Variable> currentVariable() const;
    template <class Route>
    void push(const Route& route);

    VariableViewModel* variables_;
    VariablesListViewModel* viewModel_;
    VariablesListModel* model_;
    QLineEdit* search_;
    QListView* list_;
    InteractiveSectionIndexView* strip_;
    QWidget* stripCapsule_;
    VariablesListDelegate* delegate_ = nullptr;
    QStackedLayout* content_;
    QWidget* listPane_;
    QWidget* emptyView_;
    QWidget* noResultsView_;
    QLabel* noResultsTitle_;
    QAction* export_;
};

} // namespace tolvo::app
