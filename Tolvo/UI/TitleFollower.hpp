#pragma once

class QWidget;

namespace tolvo::app {

class NavigationStack;

// Keeps `window`'s title equal to the title of the stack's top page.
void followTopPageTitle(NavigationStack* stack, QWidget* window);

} // namespace tolvo::app
