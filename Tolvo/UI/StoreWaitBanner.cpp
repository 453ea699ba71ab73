#include "Tolvo/UI/StoreWaitBanner.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

StoreWaitBanner::StoreWaitBanner(QWidget* page, bool overlay) : QFrame(page), overlay_(overlay) {
    setObjectName(QStringLiteral("storeWaitBanner"));
    setAccessibleName(uiText::waitingForStore);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* spinner = new ActivitySpinner(14, palette().color(QPalette::WindowText), this);
    auto* label = new QLabel(uiText::waitingForStore, this);
    label->setObjectName(QStringLiteral("storeWaitText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontFor(TextStyle::Footnote));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addWidget(label, 1);
    hide();
    if (overlay_) page->installEventFilter(this);
}

StoreWaitBanner* StoreWaitBanner::addTo(QWidget* page) {
    auto* box = qobject_cast<QBoxLayout*>(page->layout());
    auto* banner = new StoreWaitBanner(page, box == nullptr);
    if (box != nullptr) box->insertWidget(0, banner);
    return banner;
}

StoreWaitBanner* StoreWaitBanner::follow(QWidget* page, const StoreWriteLock& lock) {
    StoreWaitBanner* banner = addTo(page);
    connect(&lock, &StoreWriteLock::waitingChanged, banner, &StoreWaitBanner::setWaiting);
    banner->setWaiting(lock.isWaiting());
    return banner;
}

void StoreWaitBanner::setWaiting(bool waiting) {
    if (overlay_) placeOverPage();
    setVisible(waiting);
    if (waiting) raise();
}

void StoreWaitBanner::placeOverPage() {
    QWidget* page = parentWidget();
    if (page == nullptr) return;
    setGeometry(0, 0, page->width(), heightForWidth(page->width()) > 0 ? heightForWidth(page->width()) : sizeHint().height());
}

bool StoreWaitBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) placeOverPage();
    return QFrame::eventFilter(watched, event);
}

} // namespace tolvo::app
