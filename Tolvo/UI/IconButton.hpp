#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>

namespace tolvo::app {

// One icon choice of an editor's icon grid: the symbol in a 44 × 44 cell, named "<namePrefix><symbol>"
// for tests, announcing "selected" to assistive technology while chosen.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    // How a cell shows its selection.
    enum class Look {
        // White on the accent colour when selected, in the text colour on a faint grey otherwise.
        accentFill,
        // On a faint rounded square in the primary colour when selected, in the secondary colour
        // without a square otherwise.
        quietFill,
    };

    static constexpr int cellSize = 44;

    IconButton(const QString& symbol, const QString& namePrefix, Look look, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {cellSize, cellSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    Look look_;
    bool selected_ = false;
};

// Places the cells in `columns` equal columns across `width`, each cell centred in its column, row
// after row from `top`.
void placeIconButtons(const QList<IconButton*>& buttons, int width, int columns, int columnSpacing, int rowSpacing, int top = 0);

} // namespace tolvo::app
