#pragma once

#include "Tolvo/Screens/Variables/VariableRow.hpp"

namespace tolvo::app {

// Draws the variables list: variable rows as VariableRowDelegate does, kept clear of the index strip
// on their trailing side, and section header rows as the title in the headline font on the window's
// background.
class VariablesListDelegate : public VariableRowDelegate {
    Q_OBJECT

public:
    explicit VariablesListDelegate(QObject* parent = nullptr);

    // Room left on the trailing side of rows for the index strip, which lies over the list: as wide
    // as the strip's width as it shows now (its letters follow the font), none without a strip.
    int stripClearance() const { return stripClearance_; }
    void setStripClearance(int clearance) { stripClearance_ = clearance; }

    static int headerHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int stripClearance_ = 30;
};

} // namespace tolvo::app
