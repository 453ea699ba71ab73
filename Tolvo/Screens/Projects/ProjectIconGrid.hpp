#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tolvo::app {

// One icon of the project editor's grid: the symbol in a 44 × 44 cell, on a rounded, faintly filled
// square and in the primary colour when selected, in the secondary colour otherwise.
class ProjectIconCell : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int cellSize = 44;

    ProjectIconCell(const QString& symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return {cellSize, cellSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool selected_ = false;
};

// The grid of icons: as many columns of at least 44 points as the width holds, the grid centred,
// 12 points between rows and 8 above and below. Choosing a cell reports its symbol; which one shows as
// selected is set from outside (no cell when the selection is not among the icons). Cells are named
// "projectIcon_<symbol>".
class ProjectIconGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 12;
    static constexpr int verticalInset = 8;

    explicit ProjectIconGrid(const QStringList& symbols, QWidget* parent = nullptr);

    void setSelectedSymbol(const QString& symbol);
    const QList<ProjectIconCell*>& cells() const { return cells_; }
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

    QList<ProjectIconCell*> cells_;
};

} // namespace tolvo::app
