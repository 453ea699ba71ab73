#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tolvo::app {

// One icon choice of the environment editor: the symbol in a 44 × 44 rounded square, white on the
// accent colour when selected, in the text colour on a faint grey otherwise.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int cellSize = 44;

    explicit IconButton(const QString& icon, QWidget* parent = nullptr);

    const QString& icon() const { return icon_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {cellSize, cellSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    bool selected_ = false;
};

// The editor's suggested icons in a grid of six equal columns (each cell centred in its column), so
// three suggestions fill the first half of the row. Cells are named "environmentIcon_<symbol>".
class EnvironmentIconGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 6;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 12;

    explicit EnvironmentIconGrid(QWidget* parent = nullptr);

    // Replaces the cells (keyboard focus stays on the cell at the same position).
    void setIcons(const QStringList& icons);
    void setSelectedIcon(const QString& icon);
    const QList<IconButton*>& buttons() const { return buttons_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void iconChosen(const QString& icon);
    // The cells were replaced (new widgets: whoever orders the keyboard focus orders them again).
    void iconsReplaced();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    QList<IconButton*> buttons_;
    QString selected_;
};

} // namespace tolvo::app
