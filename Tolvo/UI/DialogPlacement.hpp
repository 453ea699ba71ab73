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
// from the sizes it has before it is shown, and a message box then changes its own size; so the dialog
// is centred as it is shown and again when it changes its size, and, once it is on screen, whenever
// its window moves or changes size, until the user moves the dialog: from then on it stays where the
// user put it. A dialog without a parent window is left to Qt and the window manager.
//
// A dialog opened over a window the window manager has not placed yet is centred on where the window
// was asked to be; prompts that open by themselves wait until their window is on screen (LockScreen).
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
