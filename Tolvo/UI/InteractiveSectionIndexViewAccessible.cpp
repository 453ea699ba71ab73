/*
 * Exposes the strip to assistive technology as a list of lightweight item interfaces, one per
 * position. Each item holds a guarded pointer to the view and its index, and reads the title,
 * geometry and state from the view on every call, so it follows setTitles. An item whose index is
 * no longer below the title count reports itself invalid. The list creates items on first request
 * in child() and registers them with Qt's registry. It keeps their ids by index so the same
 * interface comes back each time, and deletes them when it is destroyed.
 */
#include "Tolvo/UI/InteractiveSectionIndexViewAccessible.hpp"

#include <QPointer>
#include <QWindow>

#include "Tolvo/UI/InteractiveSectionIndexView.hpp"

namespace tolvo::app {

namespace {

class SectionIndexItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SectionIndexItemAccessible(InteractiveSectionIndexView* view, int index) : view_(view), index_(index) {}

    // The QPointer becomes null when the view is destroyed. A shrunken title list leaves items at
    // higher positions invalid.
    bool isValid() const override { return view_ != nullptr && index_ < view_->titles().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ != nullptr && view_->window() != nullptr ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        return view_->titles().at(index_);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect cell = view_->cellRect(index_);
        // Readers expect screen coordinates. For example, a cell at (0, 62) in a view placed at
        // global (100, 200) reports (100, 262).
        return QRect(view_->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Selected follows the keyboard cursor, not the transient highlighted letter.
        const bool current = index_ == view_->keyboardIndex();
        state.selectable = true;
        state.selected = current;
        state.focusable = true;
        state.focused = current && view_->hasFocus();
        state.invisible = !view_->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // A press does what a click does: it moves the cursor, highlights the title and emits
        // tapped.
        if (action == pressAction() && isValid()) view_->activateIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<InteractiveSectionIndexView> view_;
    int index_;
};

} // namespace

InteractiveSectionIndexViewAccessible::InteractiveSectionIndexViewAccessible(InteractiveSectionIndexView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

InteractiveSectionIndexViewAccessible::~InteractiveSectionIndexViewAccessible() {
    // The registry owns the items; deleting each registered id releases them along with the list.
    for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
}

InteractiveSectionIndexView* InteractiveSectionIndexViewAccessible::view() const {
    // The constructor only accepts an InteractiveSectionIndexView, so the downcast matches.
    return static_cast<InteractiveSectionIndexView*>(widget());
}

// The count is read live from the titles, so it tracks every setTitles.
int InteractiveSectionIndexViewAccessible::childCount() const { return static_cast<int>(view()->titles().size()); }

QAccessibleInterface* InteractiveSectionIndexViewAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Items are cached by position, so a reader gets the same interface for the same index across
    // calls.
    if (const auto found = items_.constFind(index); found != items_.constEnd()) return QAccessible::accessibleInterface(*found);
    auto* item = new SectionIndexItemAccessible(view(), index);
    // Registering hands ownership to Qt's registry; the id is kept for lookup and for deletion in
    // the destructor.
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int InteractiveSectionIndexViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child) return it.key() < childCount() ? it.key() : -1;
    return -1;
}

QAccessibleInterface* InteractiveSectionIndexViewAccessible::childAt(int x, int y) const {
    // Converts to the view's coordinates, then applies the same cellRect test as the view's own
    // hit testing.
    const QPoint local = view()->mapFromGlobal(QPoint(x, y));
    for (int index = 0; index < childCount(); ++index)
        if (view()->cellRect(index).contains(local)) return child(index);
    return nullptr;
}

QAccessibleInterface* InteractiveSectionIndexViewAccessible::focusChild() const {
    // On an empty list the cursor is 0, and child(0) returns null because childCount is 0.
    return view()->hasFocus() ? child(view()->keyboardIndex()) : nullptr;
}

} // namespace tolvo::app
