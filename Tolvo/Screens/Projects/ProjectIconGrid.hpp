#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "Tolvo/UI/IconButton.hpp"

namespace tolvo::app {

// The grid of icons: as many columns of at least 44 points as the width holds, the grid centred,
// 12 points between rows and 8 above and below. Choosing a cell reports its symbol; which one shows as
// selected is set from outside (no cell when the selection is not among the icons). Cells (the quiet look) are
// named "projectIcon_<symbol>".
class ProjectIconGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 12;
    static constexpr int verticalInset = 8;

    explicit ProjectIconGrid(const QStringList& symbols, QWidget* parent = nullptr);

    void setSelectedSymbol(const QString& symbol);
    const QList<IconButton*>& cells() const { return cells_; }
    int columnCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void symbolChosen(const QString& symbol);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCells();

    QList<IconButton*> cells_;
};

} // namespace tolvo::app
