#pragma once

#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/UI/AppServices.hpp"

namespace tolvo::app {

class NavigationStack;
class Page;

// The sheets of the main window's settings menu.
enum class SettingsSheet { security, cloudKitDebug, help, feedback, mcpSettings };

// Where each route and each sheet leads: one factory per route type, each building the page of its
// case from the route's records. A screen joins the application by returning its page here. Pages
// open deeper screens by pushing routes onto their own stack (Page::navigationStack()->pushRoute(...)), never by building them.
Page* makePage(const ProjectRoute& route, const AppServices& services);
Page* makePage(const EnvironmentRoute& route, const AppServices& services);
Page* makePage(const VariableRoute& route, const AppServices& services);
Page* makePage(const AppRoute& route, const AppServices& services);

// The root page of a settings sheet; the sheet closes when it dismisses itself.
Page* makeSheetRootPage(SettingsSheet sheet, const AppServices& services);

// Registers the four route types on the main window's stack.
void registerDestinations(NavigationStack& stack, const AppServices& services);

} // namespace tolvo::app
