#pragma once

#include "Tolvo/UI/RowDelegate.hpp"

namespace tolvo::app {

// Draws an environment row of EnvironmentListModel: the symbol in a 32-point column (primary for a
// default environment, secondary otherwise), the name with a lock after it for a default
// environment, the counts line under it in the secondary colour, and a chevron.
class EnvironmentRowDelegate : public RowDelegate {
    Q_OBJECT

public:
    explicit EnvironmentRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tolvo::app
