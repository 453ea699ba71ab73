#include "Tolvo/UI/RowContextMenu.hpp"

#include <QAbstractItemView>
#include <QMenu>

namespace tolvo::app {

void attachRowContextMenu(QAbstractItemView* view, std::function<void(QMenu& menu, const QModelIndex& row)> fillMenu) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view, fillMenu = std::move(fillMenu)](const QPoint& position) {
        const QModelIndex row = view->indexAt(position);
        if (!row.isValid()) return;
        auto* menu = new QMenu(view);
        menu->setObjectName(QStringLiteral("rowContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(*menu, row);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(view->viewport()->mapToGlobal(position));
    });
}

} // namespace tolvo::app
