#pragma once

#include <QPointer>

#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/UI/Page.hpp"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tolvo::app {

class CloudKitDebugViewModel;
class DataInspectorPage;

// The data-health screen ("iCloud Sync"): the overall status with the problem badge and the three
// statistics, the problems with the repair, each project's variable counts, the cloud section (one
// row: this platform has no iCloud sync), the actions, the link to the data inspector and the log.
// Runs the status refresh each time it is shown. Follows every change of the store while open,
// those of other programs included.
//
// Widgets by name: "statusIcon", "statusTitle", "statusSubtitle", "issueBadge", "statProjectsValue",
// "statEnvironmentsValue", "statVariablesValue", "issuesSection" (rows "issueRow" with "issueTitle" and
// "issueDescription"), "repairAllButton", "repairFooter", "projectsSection" (rows "projectSyncRow"
// with "projectName", "projectCounts", "projectCountByID", "projectStatusIcon"), "cloudUnavailableRow",
// "runDiagnosticsButton", "loadingDiagnosticsLabel", "refreshButton", "lastRefreshLabel",
// "forceUploadButton", "deepSyncButton", "migrateButton", "actionsFooter", "inspectorButton",
// "logSection" (rows "logRow" with "logMessage" and "logTime").
class CloudKitDebugPage : public Page {
    Q_OBJECT

public:
    // The view model is built from `services` unless one is given (tests inject its timer and clock).
    explicit CloudKitDebugPage(const AppServices& services, CloudKitDebugViewModel* viewModel = nullptr,
                               QWidget* parent = nullptr);

    CloudKitDebugViewModel* viewModel() const { return viewModel_; }
    // The inspector while it is pushed.
    DataInspectorPage* inspector() const { return inspector_.data(); }

    // "Reparar todos los problemas": asks, then repairs.
    void requestRepairAll();
    void openInspector();

protected:
    void pageShown(bool again) override;

private:
    void showCounts();
    void showEvents();
    void showDiagnostics();
    void showRefreshing();
    void showDeepSync();
    void showLastRefresh();

    CloudKitDebugViewModel* viewModel_;
    QLabel* statusIcon_;
    QLabel* statusTitle_;
    QLabel* statusSubtitle_;
    QLabel* badge_;
    QLabel* statProjects_;
    QLabel* statEnvironments_;
    QLabel* statVariables_;
    QWidget* issuesSection_;
    QVBoxLayout* issueRows_;
    QLabel* repairFooter_;
    QWidget* projectsSection_;
    QVBoxLayout* projectRows_;
    QPushButton* runDiagnostics_;
    QLabel* loadingDiagnostics_;
    QPushButton* refresh_;
    QLabel* lastRefresh_;
    QPushButton* deepSync_;
    QLabel* actionsFooter_;
    QWidget* logSection_;
    QVBoxLayout* logRows_;
    QTimer* relativeTimeTicker_;
    QPointer<DataInspectorPage> inspector_;
};

} // namespace tolvo::app
