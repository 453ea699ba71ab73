#include "Tolvo/Shell/MainView.hpp"

#include <QAction>
#include <QDateTime>

#include "Tolvo/Services/AppReviewManager.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Services/Preferences.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/SettingsMenu.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

MainView::MainView(const AppServices& services, NavigationStack& stack, QWidget& window, QObject* parent)
    : QObject(parent), services_(services), stack_(stack), window_(window) {
    setObjectName(QStringLiteral("mainView"));
    registerDestinations(stack_, services_);

    projectList_ = new ProjectListPage(services_);
    connect(projectList_, &ProjectListPage::projectChosen, this,
            [this](const std::shared_ptr<Project>& project) { openProjectRoute(ProjectRoute::environmentsList(project)); });
    connect(projectList_, &ProjectListPage::editProjectRequested, this,
            [this](const std::shared_ptr<Project>& project) { openProjectRoute(ProjectRoute::projectEditor(project)); });
    connect(projectList_, &ProjectListPage::exportProjectRequested, this,
            [this](const std::shared_ptr<Project>& project) { openProjectRoute(ProjectRoute::projectExport(project)); });
    connect(projectList_, &ProjectListPage::newProjectRequested, this, &MainView::createNewProject);
    connect(projectList_, &ProjectListPage::syncDetailsRequested, this, [this] { presentSheet(SettingsSheet::cloudKitDebug); });

    // The root's toolbar: the settings menu, then "Add".
    settingsMenu_ = new SettingsMenu(services_, projectList_);
    connect(settingsMenu_, &SettingsMenu::sheetRequested, this, &MainView::presentSheet);
    settingsAction_ = new QAction(SymbolIcon::icon(QStringLiteral("gearshape.fill")), shellText::settings, projectList_);
    settingsAction_->setObjectName(QStringLiteral("settingsAction"));
    settingsAction_->setMenu(settingsMenu_);
    projectList_->addToolbarItem(settingsAction_, ToolbarPlacement::Secondary);

    addAction_ = new QAction(SymbolIcon::icon(QStringLiteral("plus")), shellText::add, projectList_);
    addAction_->setObjectName(QStringLiteral("addProjectAction"));
    addAction_->setShortcut(QKeySequence::New);
    addAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(addAction_, &QAction::triggered, this, &MainView::createNewProject);
    projectList_->addToolbarItem(addAction_, ToolbarPlacement::Primary);
    projectList_->addAction(addAction_);

    // The list's refresh: the same pass as "Sync Now", without its guard.
    refreshAction_ = new QAction(shellText::refresh, projectList_);
    refreshAction_->setObjectName(QStringLiteral("refreshAction"));
    refreshAction_->setShortcuts({QKeySequence::Refresh, QKeySequence(Qt::CTRL | Qt::Key_R)});
    refreshAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAction_, &QAction::triggered, this, [this] {
        if (services_.syncService != nullptr && services_.modelContext != nullptr)
            services_.syncService->syncNow(*services_.modelContext);
    });
    projectList_->addAction(refreshAction_);

    stack_.setRootPage(projectList_);
}

void MainView::createNewProject() { openProjectRoute(ProjectRoute::projectEditor()); }

void MainView::openProjectRoute(const ProjectRoute& route) { stack_.pushRoute(route); }

SheetDialog* MainView::presentSheet(SettingsSheet sheet) {
    if (SheetDialog* open = openSheet(sheet)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* dialog = new SheetDialog(makeSheetRootPage(sheet, services_), &window_);
    sheets_[sheet] = dialog;
    // Closed means gone, even before the dialog is deleted: the menu item opens a new one.
    connect(dialog, &QDialog::finished, this, [this, sheet, dialog] {
        if (sheets_[sheet] == dialog) sheets_.erase(sheet);
    });
    dialog->present();
    return dialog;
}

SheetDialog* MainView::openSheet(SettingsSheet sheet) const {
    const auto found = sheets_.find(sheet);
    return found != sheets_.end() ? found->second.data() : nullptr;
}

void MainView::listAppeared() {
    if (services_.preferences == nullptr) return;
    const auto settings = services_.preferences->open();
    const QDateTime now = QDateTime::currentDateTime();
    AppReviewManager::recordUsage(*settings, now);
    AppReviewManager::requestReviewIfAppropriate(*settings, now);
}

} // namespace tolvo::app
