#include "UI/NavigationWindow.hpp"

#include "UI/NavigationStack.hpp"
#include "UI/NavigationToolbar.hpp"
#include "UI/Page.hpp"
#include "UI/TitleFollower.hpp"

namespace tolvo::app {

NavigationWindow::NavigationWindow(QWidget* parent)
    : QMainWindow(parent), stack_(new NavigationStack(this)), toolbar_(new NavigationToolbar(stack_, this)) {
    setObjectName(QStringLiteral("navigationWindow"));
    setCentralWidget(stack_);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    followTopPageTitle(stack_, this);
}

} // namespace tolvo::app
