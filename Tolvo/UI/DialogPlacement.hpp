#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace tolvo::app {

// Keeps a dialog centred on the window it belongs to (its parent's window). Qt centres a dialog once,
// from the sizes it has before it is shown; a message box then changes its own size, and at launch the
// window manager places the main window only after a prompt opened over it. So the dialog is centred
// again whenever it or its window changes size or place, until the user moves the dialog: from then on
// it stays where the user put it. A dialog without a parent window is left to Qt and the window manager.
class DialogPlacement : public QObject {
    Q_OBJECT

public:
    // Installs the placement on `dialog` (its child; it goes with the dialog).
    static DialogPlacement* centreOnWindow(QDialog* dialog);

    // Where a frame of `frameSize` goes to be centred on `over`, moved inside `available` when it
    // would stick out (an empty `available` means no limit).
    static QPoint centredPosition(const QSize& frameSize, const QRect& over, const QRect& available);

    bool userMovedDialog() const { return userMoved_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DialogPlacement(QDialog* dialog);
    void centre();

    QDialog* dialog_;
    QPointer<QWidget> window_;
    QPoint placedAt_;
    bool placing_ = false;
    bool placed_ = false;
    bool userMoved_ = false;
};

} // namespace tolvo::app
