#pragma once

#include <QObject>

class QMenu;
class QToolButton;

namespace tolvo::app {

// Makes a tool button that opens its action's menu usable without a mouse. Qt's own button opens
// such a menu only on a mouse press (and then in a nested event loop), is skipped by Tab inside a
// toolbar, and offers assistive technology no action that works. With this installed:
// - Tab reaches the button; Space, Return, Enter and Alt+Down open the menu (so does a click);
// - a screen reader sees a menu button ("has popup") named after the action, with a "Press" and a
//   "ShowMenu" action, both opening the menu;
// - the menu opens as a popup below the button, without blocking the caller.
class MenuButtonAccess : public QObject {
    Q_OBJECT

public:
    // Installs once per button; the returned object is the button's child.
    static MenuButtonAccess* install(QToolButton* button);
    static MenuButtonAccess* of(const QToolButton* button);

    QMenu* menu() const;
    // Opens the menu below the button; false when the button has no menu or is disabled.
    bool openMenu();

signals:
    void menuOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MenuButtonAccess(QToolButton* button);

    QToolButton* button_;
};

} // namespace tolvo::app
