#pragma once

#include <QPointer>
#include <QToolBar>

class QAction;
class QLabel;
class QToolButton;
class QWidgetAction;

namespace tolvo::app {

class NavigationStack;
class Page;

// The window's toolbar for a navigation stack: "Back" while a page is pushed (unless the page has a
// cancellation item of its own), then the items of the top page only, in their placements, with the
// top page's title between them. Every item's button is in the Tab order and named after its action
// ("<action name>Button"); an item with a menu opens it from the keyboard too (MenuButtonAccess).
class NavigationToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit NavigationToolbar(NavigationStack* stack, QWidget* parent = nullptr);

    QString titleText() const;

private:
    void follow(Page* top);
    void rebuild();
    static void reachable(QToolButton* button, const QAction* action);

    NavigationStack* stack_;
    QPointer<Page> followed_;
    QLabel* title_ = nullptr;
    QWidgetAction* titleAction_ = nullptr;
    QWidgetAction* spacerAction_ = nullptr;
};

} // namespace tolvo::app
