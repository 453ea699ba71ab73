#pragma once

#include "Tolvo/UI/RowDelegate.hpp"

namespace tolvo::app {

// Draws a project row of ProjectListModel: the project's symbol on a disc, its name, the counts line
// in the secondary colour and a chevron; the row lights up under the pointer and the whole row takes
// clicks.
class ProjectRowDelegate : public RowDelegate {
    Q_OBJECT

public:
    explicit ProjectRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tolvo::app
