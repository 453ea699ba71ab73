#include "Tolvo/UI/MenuButtonAccess.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace tolvo::app {

namespace {

// What a screen reader sees of a button with MenuButtonAccess: a menu button whose actions open it.
// (QAccessibleWidget is its own action interface.)
class AccessibleMenuButton final : public QAccessibleWidget {
public:
    explicit AccessibleMenuButton(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) text = button()->text();
        if (kind == QAccessible::Name) text.remove(QLatin1Char('&'));
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        if (const MenuButtonAccess* access = MenuButtonAccess::of(button()); access != nullptr && access->menu() != nullptr)
            state.expanded = access->menu()->isVisible();
        return state;
    }

    QStringList actionNames() const override {
        if (!button()->isEnabled()) return {};
        return {pressAction(), showMenuAction()};
    }

    void doAction(const QString& actionName) override {
        if (actionName != pressAction() && actionName != showMenuAction()) return;
        if (MenuButtonAccess* access = MenuButtonAccess::of(button())) access->openMenu();
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() || actionName == showMenuAction())
            return {QStringLiteral("Space"), QStringLiteral("Alt+Down")};
        return {};
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* accessibleMenuButtonFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QToolButton")) return nullptr;
    auto* button = qobject_cast<QToolButton*>(object);
    if (button == nullptr || MenuButtonAccess::of(button) == nullptr) return nullptr;
    return new AccessibleMenuButton(button);
}

} // namespace

MenuButtonAccess* MenuButtonAccess::install(QToolButton* button) {
    // Factories installed later are asked first, so this one answers before Qt's own for these buttons.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleMenuButtonFactory);
        return true;
    }();
    (void)factoryInstalled;
    if (MenuButtonAccess* existing = of(button)) return existing;
    auto* access = new MenuButtonAccess(button);
    // Qt keeps the first interface it made for a widget (made, for example, when the button got its
    // name); it goes, so the next query finds the menu button.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
        made != nullptr && made->role() != QAccessible::ButtonMenu)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    return access;
}

MenuButtonAccess* MenuButtonAccess::of(const QToolButton* button) {
    return button->findChild<MenuButtonAccess*>(QString(), Qt::FindDirectChildrenOnly);
}

MenuButtonAccess::MenuButtonAccess(QToolButton* button) : QObject(button), button_(button) {
    setObjectName(QStringLiteral("menuButtonAccess"));
    button_->setFocusPolicy(Qt::TabFocus);
    button_->installEventFilter(this);
}

QMenu* MenuButtonAccess::menu() const {
    if (QMenu* own = button_->menu()) return own;
    return button_->defaultAction() != nullptr ? button_->defaultAction()->menu() : nullptr;
}

bool MenuButtonAccess::openMenu() {
    QMenu* shown = menu();
    if (shown == nullptr || !button_->isEnabled() || !button_->isVisible()) return false;
    if (!shown->isVisible()) {
        shown->popup(button_->mapToGlobal(QPoint(0, button_->height())));
        // Keyboard users land on the first item.
        if (QAction* first = shown->actions().value(0)) shown->setActiveAction(first);
    }
    emit menuOpened();
    return true;
}

bool MenuButtonAccess::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           (key->key() == Qt::Key_Down && key->modifiers().testFlag(Qt::AltModifier));
        if (opens && !key->isAutoRepeat()) return openMenu();
        break;
    }
    case QEvent::KeyRelease: {
        // Qt's button would "click" on the release of Space and open the menu a second time.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The same non-blocking popup as from the keyboard, instead of Qt's nested event loop.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return openMenu();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvo::app
