#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvo::app {

// Takes widgets out of what screen readers and other programs on the accessibility bus can read or
// drive while the lock hides them. Hiding alone is not enough: Qt still answers for hidden widgets,
// with their names, texts and values, and still performs their actions. A sealed widget, and every
// widget and action below it (its child windows included), answers instead as an empty node:
// invisible and disabled, without name, text, value, children or actions. What readers fetched
// before the seal stops answering, and changes made while sealed reach nobody (Qt's change events
// carry nothing readable for an empty node). Unsealing gives the widgets their own accessibility
// back, built afresh from what they hold then.
//
// Windows and alerts that a sealed widget asks for wait until it is unsealed (whenUnsealed), so
// nothing it opens shows over the lock. Seals nest: a widget sealed twice is sealed until unsealed
// twice. GUI thread only.
class AccessibilitySeal : public QObject {
    Q_OBJECT

public:
    static void seal(QWidget* root);
    static void unseal(QWidget* root);
    // Whether `object` or one of its ancestors is sealed.
    static bool isSealed(const QObject* object);

    // Runs `action` now, unless `asker` is sealed: then as soon as it no longer is, or never when
    // `asker` is destroyed first.
    static void whenUnsealed(QWidget* asker, std::function<void()> action);
    // How many actions wait for an unseal.
    static int waitingCount();

private:
    struct Waiting {
        QPointer<QWidget> asker;
        std::function<void()> action;
    };

    static AccessibilitySeal& instance();
    // Forgets the interfaces Qt made for `root` and everything below it, so the next reader gets
    // ones that match the seal as it is now.
    static void dropInterfaces(QWidget* root);
    void releaseWaiting();

    std::vector<Waiting> waiting_;
};

} // namespace tolvo::app
