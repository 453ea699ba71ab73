#include "Tolvo/Shell/Destinations.hpp"

#include <QAction>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Shell/PlaceholderPage.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/Screens/Export/ExportSheet.hpp"
#include "Tolvo/Screens/Export/ProjectExportSheet.hpp"

namespace tolvo::app {

namespace {

QString nameOf(const std::shared_ptr<Project>& project) { return project ? QString::fromStdString(project->name()) : QString(); }
QString nameOf(const std::shared_ptr<EnvironmentGroup>& environment) {
    return environment ? QString::fromStdString(environment->name()) : QString();
}

template <class Route>
Page* placeholder(const Route& route, const AppServices& services, const char* screen, const QString& title,
                  const QString& subject) {
    return new PlaceholderPage(services, QString::fromLatin1(screen), title, subject,
                               [route] { return route.refersToDeletedRecord(); });
}

} // namespace

Page* makePage(const ProjectRoute& route, const AppServices& services) {
    const QString project = nameOf(route.project());
    switch (route.kind()) {
    case ProjectRoute::Case::projectEditor:
        return placeholder(route, services, "ProjectEditorSheet", route.project() ? QStringLiteral("Edit Project") : shellText::newProject,
                           project);
    case ProjectRoute::Case::projectExport:
        return new ProjectExportSheet(route.project(), services);
    case ProjectRoute::Case::environmentsList:
        return placeholder(route, services, "EnvironmentsListView", project, QStringLiteral("Environments"));
    }
    return nullptr;
}

Page* makePage(const EnvironmentRoute& route, const AppServices& services) {
    const QString subject = nameOf(route.project()) + QStringLiteral(" / ") + nameOf(route.environment());
    switch (route.kind()) {
    case EnvironmentRoute::Case::variablesList:
        return placeholder(route, services, "VariablesListView", nameOf(route.environment()), subject);
    case EnvironmentRoute::Case::environmentEditor:
        return placeholder(route, services, "EnvironmentEditorSheet",
                           route.environment() ? QStringLiteral("Edit Environment") : QStringLiteral("New Environment"),
                           nameOf(route.project()));
    }
    return nullptr;
}

Page* makePage(const VariableRoute& route, const AppServices& services) {
    const QString subject = nameOf(route.project()) + QStringLiteral(" / ") + nameOf(route.environment());
    switch (route.kind()) {
    case VariableRoute::Case::variableEditor:
        return placeholder(route, services, "VariableEditorSheet",
                           route.variable() ? QStringLiteral("Edit Variable") : QStringLiteral("New Variable"), subject);
    case VariableRoute::Case::importVariables:
        return placeholder(route, services, "ImportSheet", QStringLiteral("Import Variables"), subject);
    case VariableRoute::Case::exportVariables:
        return new ExportSheet(route.project(), route.environment(), services);
    }
    return nullptr;
}

Page* makePage(const AppRoute& route, const AppServices& services) {
    return placeholder(route, services, "SecuritySettingsView", shellText::securityAndPrivacy, QString());
}

Page* makeSheetRootPage(SettingsSheet sheet, const AppServices& services) {
    PlaceholderPage* page = nullptr;
    switch (sheet) {
    case SettingsSheet::security:
        page = new PlaceholderPage(services, QStringLiteral("SecuritySettingsView"), shellText::securityAndPrivacy, QString());
        break;
    case SettingsSheet::cloudKitDebug:
        page = new PlaceholderPage(services, QStringLiteral("CloudKitDebugView"), shellText::iCloudSyncDetails, QString());
        break;
    case SettingsSheet::help:
        page = new PlaceholderPage(services, QStringLiteral("HelpView"), shellText::helpAndCLIDocs, QString());
        break;
    case SettingsSheet::feedback:
        page = new PlaceholderPage(services, QStringLiteral("FeedbackView"), shellText::sendFeedback, QString());
        break;
    case SettingsSheet::mcpSettings:
        page = new PlaceholderPage(services, QStringLiteral("MCPSettingsView"), shellText::mcpServer, QString());
        break;
    }
    auto* close = new QAction(shellText::done, page);
    close->setObjectName(QStringLiteral("doneAction"));
    QObject::connect(close, &QAction::triggered, page, &Page::dismiss);
    page->addToolbarItem(close, ToolbarPlacement::Confirmation);
    return page;
}

void registerDestinations(NavigationStack& stack, const AppServices& services) {
    stack.registerDestination<ProjectRoute>([services](const ProjectRoute& route) { return makePage(route, services); });
    stack.registerDestination<EnvironmentRoute>([services](const EnvironmentRoute& route) { return makePage(route, services); });
    stack.registerDestination<VariableRoute>([services](const VariableRoute& route) { return makePage(route, services); });
    stack.registerDestination<AppRoute>([services](const AppRoute& route) { return makePage(route, services); });
}

} // namespace tolvo::app
