#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace tolvo::app {

class InteractiveSectionIndexView;

// The section index strip as a reader meets it: a list named "Section Index" with one item per
// title, named by the title, the item under the keyboard cursor selected (and focused while the
// strip has the focus), each item pressable (it jumps to its section as a tap does). The items read
// the strip when asked, so they follow every change of its titles.
class InteractiveSectionIndexViewAccessible : public QAccessibleWidget {
public:
    explicit InteractiveSectionIndexViewAccessible(InteractiveSectionIndexView* view);
    ~InteractiveSectionIndexViewAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    InteractiveSectionIndexView* view() const;

    // One interface per position, made when first asked for and owned by Qt's registry.
    mutable QHash<int, QAccessible::Id> items_;
};

} // namespace tolvo::app
