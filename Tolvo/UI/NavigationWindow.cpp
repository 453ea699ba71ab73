#include "Tolvo/UI/NavigationWindow.hpp"

#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/TitleFollower.hpp"

namespace tolvo::app {

NavigationWindow::NavigationWindow(QWidget* parent)
    : QMainWindow(parent), stack_(new NavigationStack(this)), toolbar_(new NavigationToolbar(stack_, this)) {
    setObjectName(QStringLiteral("navigationWindow"));
    setCentralWidget(stack_);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    titleFollower_ = followTopPageTitle(stack_, this);
}

} // namespace tolvo::app
