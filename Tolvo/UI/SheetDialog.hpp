#pragma once

#include <QDialog>

namespace tolvo::app {

class NavigationStack;
class NavigationToolbar;
class Page;

// A sheet: a window-modal dialog over its parent window, holding a navigation stack of its own whose
// root is `root`. The root page's dismiss() closes the sheet. The sheet deletes itself once closed.
class SheetDialog : public QDialog {
    Q_OBJECT

public:
    explicit SheetDialog(Page* root, QWidget* parent);

    NavigationStack* navigationStack() const { return stack_; }
    NavigationToolbar* navigationToolbar() const { return toolbar_; }

    // Shows the sheet and returns at once; asked for by a widget sealed behind the lock, it shows
    // once the lock is gone.
    void present();

private:
    NavigationStack* stack_;
    NavigationToolbar* toolbar_;
};

} // namespace tolvo::app
