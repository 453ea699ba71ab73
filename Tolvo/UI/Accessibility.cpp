/*
 * Corrects what Qt's accessibility layer reports for some widgets. The installed factory gets a
 * class name and an object; it answers with ChoiceAccessible for QComboBox and the section index's
 * own interface for InteractiveSectionIndexView. For anything else it returns null, so the next
 * factory or Qt's default answers. The decorative mark is a dynamic property that isDecorative
 * reads back. The two label helpers set the shown text and the spoken name in one call.
 */
#include "Tolvo/UI/Accessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "Tolvo/UI/InteractiveSectionIndexView.hpp"
#include "Tolvo/UI/InteractiveSectionIndexViewAccessible.hpp"

namespace tolvo::app {

namespace {

// A widget that never got the property reads as false in isDecorative.
constexpr char decorativeProperty[] = "tolvoDecorative";

// A combo box as a reader should meet it: "Format", combo box, ".env". Its popup list stays its one
// child, so the choices can be read and the current one is the list's selected item.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // Only the value is replaced; name, description and the rest stay Qt's. An editable box
        // reads its line edit's text, which may not be any of the items.
        if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
        if (box()->isEditable() && box()->lineEdit() != nullptr) return box()->lineEdit()->text();
        return box()->currentText();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Open means the popup view exists and is visible now; expanded and collapsed are always
        // opposite.
        const bool open = box()->view() != nullptr && box()->view()->isVisible();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        state.hasPopup = true;
        state.editable = box()->isEditable();
        return state;
    }

    // The popup view is the only child, at index 0; childAt answers null for every point, so
    // nothing is found inside the box by position.
    int childCount() const override { return box()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() != nullptr ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && box()->view() != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both the show-menu and the press actions toggle the popup: hidden when visible, shown
    // otherwise. Every other action goes to Qt's handling.
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view() != nullptr && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* applicationInterfaces(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    // Qt asks with each class name up an object's hierarchy, so a subclass of QComboBox also
    // reaches this check unless an earlier answer came.
    if (className == QLatin1String("QComboBox")) return new ChoiceAccessible(static_cast<QComboBox*>(object));
    if (className == QLatin1String(InteractiveSectionIndexView::staticMetaObject.className()))
        return new InteractiveSectionIndexViewAccessible(static_cast<InteractiveSectionIndexView*>(object));
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() { QAccessible::installFactory(applicationInterfaces); }

void markDecorative(QWidget* picture) { picture->setProperty(decorativeProperty, true); }

bool isDecorative(const QWidget* widget) { return widget->property(decorativeProperty).toBool(); }

void showCountedValue(QLabel* label, const QString& value, const QString& caption) {
    // The value comes first, then a space and the caption.
    label->setText(value);
    label->setAccessibleName(value + QLatin1Char(' ') + caption);
}

void showCaptionedValue(QLabel* label, const QString& caption, const QString& value) {
    // The caption comes first, joined to the value by a colon and a space.
    label->setText(value);
    label->setAccessibleName(caption + QStringLiteral(": ") + value);
}

} // namespace tolvo::app
