#pragma once

#include <QMainWindow>

namespace tolvo::app {

class NavigationStack;
class NavigationToolbar;
class TitleFollower;

// A main window made of a navigation stack and its toolbar; the window's title is the top page's.
class NavigationWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit NavigationWindow(QWidget* parent = nullptr);

    NavigationStack* navigationStack() const { return stack_; }
    NavigationToolbar* navigationToolbar() const { return toolbar_; }
    TitleFollower* titleFollower() const { return titleFollower_; }

private:
    NavigationStack* stack_;
    NavigationToolbar* toolbar_;
    TitleFollower* titleFollower_;
};

} // namespace tolvo::app
