#include "Tolvo/UI/RowContextMenu.hpp"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

using FillMenu = std::function<void(QMenu& menu, const QModelIndex& row)>;

void openRowMenu(QAbstractItemView* view, const FillMenu& fillMenu, const QModelIndex& row, const QPoint& viewportPosition) {
    if (!row.isValid()) return;
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("rowContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, row);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(view->viewport()->mapToGlobal(viewportPosition));
    if (QAction* first = menu->actions().value(0)) menu->setActiveAction(first);
}

// The keyboard's way to the same menu: the menu key or Shift+F10 opens it for the current row.
class KeyboardRowMenu final : public QObject {
public:
    KeyboardRowMenu(QAbstractItemView* view, FillMenu fillMenu) : QObject(view), view_(view), fillMenu_(std::move(fillMenu)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_) return false;
        bool keyboard = false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            keyboard = key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        } else if (event->type() == QEvent::ContextMenu) {
            keyboard = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (!keyboard) return false;
        const QModelIndex row = view_->currentIndex();
        openRowMenu(view_, fillMenu_, row, view_->visualRect(row).center());
        return true;
    }

private:
    QAbstractItemView* view_;
    FillMenu fillMenu_;
};

} // namespace

void attachRowContextMenu(QAbstractItemView* view, std::function<void(QMenu& menu, const QModelIndex& row)> fillMenu) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    new KeyboardRowMenu(view, fillMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view, fillMenu = std::move(fillMenu)](const QPoint& position) {
                         openRowMenu(view, fillMenu, view->indexAt(position), position);
                     });
}

QAction* addMenuAction(QMenu& menu, const QString& symbol, const QString& text, const char* name) {
    QAction* action = menu.addAction(SymbolIcon::icon(symbol), uiText::literal(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

RowKeyAction rowKeyAction(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return RowKeyAction::open;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: return RowKeyAction::remove;
    default: return RowKeyAction::none;
    }
}

} // namespace tolvo::app
