#include "Tolvo/UI/DialogPlacement.hpp"

#include <algorithm>

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tolvo::app {

DialogPlacement* DialogPlacement::centreOnWindow(QDialog* dialog) {
    if (auto* existing = dialog->findChild<DialogPlacement*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new DialogPlacement(dialog);
}

DialogPlacement::DialogPlacement(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("dialogPlacement"));
    if (QWidget* parent = dialog->parentWidget()) window_ = parent->window();
    dialog_->installEventFilter(this);
    if (window_ != nullptr) window_->installEventFilter(this);
}

QPoint DialogPlacement::centredPosition(const QSize& frameSize, const QRect& over, const QRect& available) {
    QPoint topLeft = over.topLeft() + QPoint((over.width() - frameSize.width()) / 2, (over.height() - frameSize.height()) / 2);
    if (available.isEmpty()) return topLeft;
    // Inside the screen when possible; a frame larger than the screen keeps its top-left corner on it.
    topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - frameSize.width())));
    topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - frameSize.height())));
    return topLeft;
}

void DialogPlacement::centre() {
    if (window_ == nullptr || userMoved_ || !window_->isVisible()) return;
    const QRect over = window_->frameGeometry();
    QScreen* screen = window_->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    // The frame is known only once the window manager framed the dialog (until then the platform may
    // report a placeholder); the inner size stands in.
    QSize frame = dialog_->size();
    if (const QSize framed = dialog_->frameGeometry().size();
        framed.width() >= frame.width() && framed.height() >= frame.height())
        frame = framed;
    const QPoint target = centredPosition(frame, over, available);
    placing_ = true;
    dialog_->move(target);
    placing_ = false;
    placedAt_ = dialog_->pos();
    placed_ = true;
}

bool DialogPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dialog_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            if (dialog_->isVisible() || event->type() == QEvent::Show) centre();
            break;
        case QEvent::Move:
            // A move we did not make, while shown, is the user's: from then on the dialog stays put.
            if (!placing_ && placed_ && dialog_->isVisible() && dialog_->pos() != placedAt_) userMoved_ = true;
            break;
        default: break;
        }
    } else if (watched == window_ && dialog_->isVisible()) {
        // Only a dialog already on screen follows: moving one the window system is still mapping
        // leaves it unpainted on X11.
        const QWindow* handle = dialog_->windowHandle();
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && handle != nullptr && handle->isExposed())
            centre();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvo::app
