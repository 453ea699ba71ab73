#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "Tolvo/UI/IconButton.hpp"

namespace tolvo::app {

// The editor's suggested icons in a grid of six equal columns (each cell centred in its column), so
// three suggestions fill the first half of the row. Cells (the accent look) are named
// "environmentIcon_<symbol>".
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
