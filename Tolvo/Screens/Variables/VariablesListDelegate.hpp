#pragma once

#include "Tolvo/Screens/Variables/VariableRow.hpp"

namespace tolvo::app {

// Draws the variables list: variable rows as VariableRowDelegate does, kept clear of the index strip
// on their trailing side, and section header rows as the title in the headline font on the window's
// background.
class VariablesListDelegate : public VariableRowDelegate {
    Q_OBJECT

public:
    // Room left on the trailing side of variable rows for the index strip.
    static constexpr int stripClearance = 30;

    explicit VariablesListDelegate(QObject* parent = nullptr);

    static int headerHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tolvo::app
