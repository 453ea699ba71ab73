#include "Tolvo/UI/Page.hpp"

#include <QAction>

#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {

// Every screen is a page: its widgets read as the application means them from the first one on.
Page::Page(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services) { installAccessibleInterfaces(); }

void Page::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged(title_);
}

void Page::addToolbarItem(QAction* action, ToolbarPlacement placement) {
    if (action == nullptr) return;
    if (action->parent() == nullptr) action->setParent(this);
    toolbarItems_.removeIf([action](const ToolbarItem& item) { return item.action == action; });
    toolbarItems_.append({action, placement});
    emit toolbarItemsChanged();
}

QAction* Page::addCancelAction(const QString& title) {
    auto* cancel = new QAction(title, this);
    cancel->setObjectName(QStringLiteral("cancelAction"));
    cancel->setShortcut(QKeySequence::Cancel);
    cancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(cancel, ToolbarPlacement::Cancellation);
    addAction(cancel);
    return cancel;
}

QAction* Page::addConfirmAction(const QString& title) {
    auto* confirm = new QAction(title, this);
    confirm->setObjectName(QStringLiteral("confirmAction"));
    confirm->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    confirm->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addToolbarItem(confirm, ToolbarPlacement::Confirmation);
    addAction(confirm);
    return confirm;
}

QAction* Page::addDoneAction(const QString& title, ToolbarPlacement placement) {
    auto* done = new QAction(title, this);
    done->setObjectName(QStringLiteral("doneAction"));
    connect(done, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(done, placement);
    return done;
}

void Page::removeToolbarItem(QAction* action) {
    const auto removed = toolbarItems_.removeIf([action](const ToolbarItem& item) { return item.action == action; });
    if (removed > 0) emit toolbarItemsChanged();
}

void Page::dismiss() {
    if (stack_ != nullptr) stack_->dismiss(this);
}

void Page::pageShown(bool) {}

void Page::becameTop() {
    const bool again = shownBefore_;
    shownBefore_ = true;
    pageShown(again);
}

void nameAfterPageTitle(QWidget* widget) {
    Page* page = nullptr;
    for (QWidget* parent = widget->parentWidget(); parent != nullptr && page == nullptr; parent = parent->parentWidget())
        page = qobject_cast<Page*>(parent);
    if (page == nullptr) return;
    widget->setAccessibleName(page->title());
    QObject::connect(page, &Page::titleChanged, widget, &QWidget::setAccessibleName);
}

} // namespace tolvo::app
