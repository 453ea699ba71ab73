#pragma once

#include <QFrame>

class QLabel;

namespace tolvo::app {

class StoreWriteLock;

// What a screen shows while one of its writes waits for another program to let go of the store's
// write lock (StoreWriteLock): a turning spinner and a line saying so, across the top of the page,
// for as long as the wait lasts. The window stays usable meanwhile; the screen goes on with its
// write (or says why it failed) when the wait ends. Named "storeWaitBanner"; its accessible name
// is its text.
class StoreWaitBanner : public QFrame {
    Q_OBJECT

public:
    // A hidden banner on `page`: at the top of the page's box layout when it has one, otherwise laid
    // over the page's top edge.
    static StoreWaitBanner* addTo(QWidget* page);
    // The same, shown while `lock` waits.
    static StoreWaitBanner* follow(QWidget* page, const StoreWriteLock& lock);

    void setWaiting(bool waiting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StoreWaitBanner(QWidget* page, bool overlay);
    void placeOverPage();

    bool overlay_;
};

} // namespace tolvo::app
