/*
 * Maps navigation routes and settings sheets to the pages that show them. Each makePage overload
 * switches on its route's case and builds that page from the project, environment or variable
 * records the route carries. registerDestinations hands one factory per route type to the
 * navigation stack, and makeSheetRootPage builds the first page of a settings sheet.
 */
#include "Tolvo/Shell/Destinations.hpp"

#include <QAction>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugPage.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Screens/Settings/FeedbackSheet.hpp"
#include "Tolvo/Screens/Settings/HelpSheet.hpp"
#include "Tolvo/Screens/Settings/MCPSettingsSheet.hpp"
#include "Tolvo/Screens/Settings/SecuritySettingsSheet.hpp"
#include "Tolvo/Screens/Variables/VariableEditorSheet.hpp"
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/Screens/Export/ExportSheet.hpp"
#include "Tolvo/Screens/Export/ProjectExportSheet.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorPage.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListPage.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorPage.hpp"

namespace tolvo::app {

Page* makePage(const ProjectRoute& route, const AppServices& services) {
    switch (route.kind()) {
    case ProjectRoute::Case::projectEditor: return new ProjectEditorPage(services, route.project());
    case ProjectRoute::Case::projectExport: return new ProjectExportSheet(route.project(), services);
    case ProjectRoute::Case::environmentsList: return new EnvironmentsListPage(services, route.project());
    }
    // A case value outside the enum gives null, and the stack then has no page to show.
    return nullptr;
}

Page* makePage(const EnvironmentRoute& route, const AppServices& services) {
    switch (route.kind()) {
    case EnvironmentRoute::Case::variablesList: return new VariablesListPage(services, route.project(), route.environment());
    case EnvironmentRoute::Case::environmentEditor:
        return new EnvironmentEditorPage(services, route.project(), route.environment());
    }
    // Both cases take the same project and environment from the route, and only the page type
    // differs.
    return nullptr;
}

Page* makePage(const VariableRoute& route, const AppServices& services) {
    switch (route.kind()) {
    case VariableRoute::Case::variableEditor:
        return new VariableEditorSheet(services, route.project(), route.environment(), route.variable());
    case VariableRoute::Case::importVariables: return new ImportSheet(services, route.project(), route.environment());
    case VariableRoute::Case::exportVariables: return new ExportSheet(route.project(), route.environment(), services);
    }
    // Only the editor case passes the route's variable. Import and export work on the whole
    // environment.
    return nullptr;
}

// The route's contents are not read, so every AppRoute opens the security settings page.
Page* makePage(const AppRoute&, const AppServices& services) { return new SecuritySettingsSheet(services); }

Page* makeSheetRootPage(SettingsSheet sheet, const AppServices& services) {
    // Only the CloudKit debug case breaks out of the switch. Every other sheet returns its page at
    // once, without the Done action below.
    Page* page = nullptr;
    switch (sheet) {
    case SettingsSheet::security: return new SecuritySettingsSheet(services);
    case SettingsSheet::cloudKitDebug: page = new CloudKitDebugPage(services); break;
    case SettingsSheet::help: return new HelpSheet(services);
    case SettingsSheet::feedback: return new FeedbackSheet(services);
    case SettingsSheet::mcpSettings: return new MCPSettingsSheet(services, MCPSettingsSheet::systemEnvironment(services));
    }
    // The action is parented to the page and is deleted along with it. Triggering it dismisses the
    // page, which closes the sheet.
    auto* close = new QAction(shellText::done, page);
    // The object name lets the action be found with findChild.
    close->setObjectName(QStringLiteral("doneAction"));
    QObject::connect(close, &QAction::triggered, page, &Page::dismiss);
    page->addToolbarItem(close, ToolbarPlacement::Confirmation);
    return page;
}

void registerDestinations(NavigationStack& stack, const AppServices& services) {
    // Each lambda holds its own copy of services, captured by value, so the factories never refer
    // back to the caller's object.
    stack.registerDestination<ProjectRoute>([services](const ProjectRoute& route) { return makePage(route, services); });
    stack.registerDestination<EnvironmentRoute>([services](const EnvironmentRoute& route) { return makePage(route, services); });
    stack.registerDestination<VariableRoute>([services](const VariableRoute& route) { return makePage(route, services); });
    stack.registerDestination<AppRoute>([services](const AppRoute& route) { return makePage(route, services); });
}

} // namespace tolvo::app
