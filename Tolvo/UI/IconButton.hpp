#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>

namespace tolvo::app {

// One icon choice of an editor's icon grid: the symbol in a 44 × 44 cell, named "<namePrefix><symbol>"
// for tests and, for readers and its tooltip, after what the symbol shows ("Folder"). The cells of one
// parent are one choice, as radio buttons are: the chosen cell is checked, the group is a single Tab
// stop (the chosen cell, or the first while none is), and the arrow keys move between the cells,
// choosing as they go when a cell was chosen.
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
    bool isSelected() const { return isChecked(); }
    // Chosen from outside (the editor's model); unlike a click, this may also leave no cell chosen.
    void setSelected(bool selected);
    QSize sizeHint() const override { return {cellSize, cellSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Only the chosen cell of the group (or its first) is reached by Tab.
    void updateTabStop();

    QString symbol_;
    Look look_;
};

// Places the cells in `columns` equal columns across `width`, each cell centred in its column, row
// after row from `top`.
void placeIconButtons(const QList<IconButton*>& buttons, int width, int columns, int columnSpacing, int rowSpacing, int top = 0);

} // namespace tolvo::app
