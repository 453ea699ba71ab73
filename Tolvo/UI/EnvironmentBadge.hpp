#pragma once

#include <QAbstractButton>
#include <QString>

namespace tolvo {
class EnvironmentGroup;
}

namespace tolvo::app {

// One environment as a chip to choose: its symbol and name in a capsule with a faint grey outline;
// a chosen chip has a grey wash and primary text, an unchosen one no wash and secondary text. A
// click (or Space while focused) emits clicked(); whether the chip is chosen is its owner's decision
// (setSelected), so a click never flips it by itself. Checkable for assistive technology.
class EnvironmentBadge : public QAbstractButton {
    Q_OBJECT

public:
    // Reads the environment's name and icon once.
    EnvironmentBadge(const EnvironmentGroup& environment, bool isSelected, QWidget* parent = nullptr);
    EnvironmentBadge(const QString& name, const QString& icon, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    const QString& name() const { return name_; }
    const QString& icon() const { return icon_; }

    // The colours the chip is drawn in, for a palette.
    static QColor outlineColor();
    static QColor selectedWashColor();
    static QColor foregroundColor(const QPalette& palette, bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The owner decides the choice: a click only reports.
    void nextCheckState() override {}

private:
    QString name_;
    QString icon_;
};

} // namespace tolvo::app
