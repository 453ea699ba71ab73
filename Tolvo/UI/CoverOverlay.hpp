#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tolvo::app {

// A layer laid over the whole of another widget (usually the window), kept at its size and above its
// other children. Covers of the same widget stack by their layer number, whatever order they are
// made or shown in (a lock screen stays above a progress cover shown after it).
//
// A blocking cover also takes the input away from everything it covers while it is shown: the covered
// widgets (toolbars and menus of a main window included, covers of lower layers too) are disabled,
// which also silences their shortcuts, and the cover takes the keyboard focus. A widget is given back its input only when no
// blocking cover over it is shown any more. Separate windows (dialogs) are not covered: whoever shows
// a cover that must hide them closes them.
class CoverOverlay : public QWidget {
    Q_OBJECT

public:
    explicit CoverOverlay(QWidget* covered, int layer = 0, bool blocksInput = true);
    ~CoverOverlay() override;

    int layer() const { return layer_; }
    bool blocksInput() const { return blocksInput_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restack();
    void block();
    // Takes the input from one widget until this cover goes.
    void hold(QWidget* widget);
    void unblock();

    int layer_;
    bool blocksInput_;
    bool blocking_ = false;
    QList<QPointer<QWidget>> blocked_;
};

} // namespace tolvo::app
