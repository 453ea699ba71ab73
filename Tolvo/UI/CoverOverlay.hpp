#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tolvo::app {

// A layer laid over the whole of another widget (usually the window), kept at its size and above its
// other children. A blocking cover also takes the input away from everything it covers while it is
// shown: the covered widgets (toolbars and menus of a main window included) are disabled, which also
// silences their shortcuts, and the cover takes the keyboard focus. Covers may be stacked; a widget is
// given back its input only when no blocking cover over it is shown any more.
class CoverOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CoverOverlay(QWidget* covered, bool blocksInput = true);
    ~CoverOverlay() override;

    bool blocksInput() const { return blocksInput_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void block();
    void unblock();

    bool blocksInput_;
    bool blocking_ = false;
    QList<QPointer<QWidget>> blocked_;
};

} // namespace tolvo::app
