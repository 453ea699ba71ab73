#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/GoneRecordNotice.hpp"

class QAction;

namespace tolvo::app {

class NavigationStack;

// Where the window's toolbar puts a page's item, left to right:
// [Back] [Cancellation...] [title] ... [Secondary...] [Primary...] [Confirmation...]
enum class ToolbarPlacement { Cancellation, Secondary, Primary, Confirmation };

struct ToolbarItem {
    QAction* action = nullptr;
    ToolbarPlacement placement = ToolbarPlacement::Primary;
};

// One screen of a navigation stack. A page has a title and toolbar items, which the window shows
// while the page is on top (so the items of the root page are absent once a page is pushed), the
// route it was pushed with, and two hooks: whether the record it shows is gone, and when it is shown.
class Page : public QWidget {
    Q_OBJECT

public:
    explicit Page(const AppServices& services, QWidget* parent = nullptr);

    const AppServices& services() const { return services_; }

    QString title() const { return title_; }
    void setTitle(const QString& title);

    // The page keeps the action (parents it) unless it already has a parent. An action with a menu
    // shows as a button that opens the menu.
    void addToolbarItem(QAction* action, ToolbarPlacement placement = ToolbarPlacement::Primary);
    void removeToolbarItem(QAction* action);
    const QList<ToolbarItem>& toolbarItems() const { return toolbarItems_; }

    // An editor's cancel item ("cancelAction"): Escape anywhere in the page leaves it (dismiss).
    QAction* addCancelAction(const QString& title);
    // An editor's confirmation item ("confirmAction"): Ctrl+Return anywhere in the page; the caller
    // connects what it does and when it is enabled.
    QAction* addConfirmAction(const QString& title);
    // A sheet's "Done" ("doneAction"): leaves the page (dismiss).
    QAction* addDoneAction(const QString& title, ToolbarPlacement placement = ToolbarPlacement::Confirmation);

    // The route value the page was pushed with (invalid when it was pushed directly); an opaque key
    // for deciding, for example, which pages show a record that is gone.
    QVariant route() const { return route_; }
    void setRoute(const QVariant& route) { route_ = route; }

    // True when the record this page shows no longer exists (deleted here or by another program);
    // the stack then removes the page (NavigationStack::popPagesWithGoneRecords).
    virtual bool isRecordGone() const { return false; }
    // What the page tells when it closes because another program deleted its record: the record,
    // and what was typed into the page and not saved. None when its record is there.
    virtual std::optional<GoneRecordNotice> goneRecordNotice() const { return std::nullopt; }

    // The stack this page is on, or null.
    NavigationStack* navigationStack() const { return stack_; }

    // Leaves the page the way its own "Cancel"/"Done" would: a pushed page is popped (with whatever
    // was pushed above it); a root page asks its stack's owner to close (a sheet closes).
    void dismiss();

signals:
    void titleChanged(const QString& title);
    void toolbarItemsChanged();

protected:
    // Called each time the page becomes the top of its stack: when pushed or set as root
    // (`again` false), and whenever the pages above it are removed (`again` true).
    virtual void pageShown(bool again);

private:
    friend class NavigationStack;
    void becameTop();

    AppServices services_;
    QString title_;
    QList<ToolbarItem> toolbarItems_;
    QVariant route_;
    NavigationStack* stack_ = nullptr;
    bool shownBefore_ = false;
};

// Names `widget` for readers after the title of the page it sits in, now and whenever the title
// changes (the scroll area that holds a page's content, which readers otherwise meet unnamed).
// Nothing while `widget` is in no page.
void nameAfterPageTitle(QWidget* widget);

} // namespace tolvo::app
