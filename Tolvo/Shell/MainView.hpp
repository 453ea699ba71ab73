#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QPointer>

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Shell/Destinations.hpp"
#include "Tolvo/UI/AppServices.hpp"

class QAction;
class QWidget;

namespace tolvo::app {

class NavigationStack;
class ProjectListPage;
class SettingsMenu;
class SheetDialog;

// The main window's navigation: the project list as the root of the window's stack, the destinations
// of the route types, the root's toolbar (the settings menu "settingsAction" and "Add" "addProjectAction",
// both gone once a page is pushed), the list's refresh ("refreshAction", F5) and the settings sheets,
// each a window-modal sheet over the window that opens once at a time and again after it closed.
class MainView : public QObject {
    Q_OBJECT

public:
    MainView(const AppServices& services, NavigationStack& stack, QWidget& window, QObject* parent = nullptr);

    ProjectListPage* projectList() const { return projectList_; }
    SettingsMenu* settingsMenu() const { return settingsMenu_; }
    QAction* settingsAction() const { return settingsAction_; }
    QAction* addProjectAction() const { return addAction_; }
    QAction* refreshAction() const { return refreshAction_; }

    // Pushes the editor of a new project (the editor creates it).
    void createNewProject();
    void openProjectRoute(const ProjectRoute& route);

    // Opens the sheet, or brings it forward when it is open already.
    SheetDialog* presentSheet(SettingsSheet sheet);
    // The sheet while it is open, or null.
    SheetDialog* openSheet(SettingsSheet sheet) const;

    // What the list does each time it comes on screen: the review-prompt bookkeeping.
    void listAppeared();

private:
    AppServices services_;
    NavigationStack& stack_;
    QWidget& window_;
    ProjectListPage* projectList_;
    SettingsMenu* settingsMenu_;
    QAction* settingsAction_;
    QAction* addAction_;
    QAction* refreshAction_;
    std::map<SettingsSheet, QPointer<SheetDialog>> sheets_;
};

} // namespace tolvo::app
