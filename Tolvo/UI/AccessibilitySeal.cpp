#include "Tolvo/UI/AccessibilitySeal.hpp"

#include <map>
#include <utility>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QWidget>

namespace tolvo::app {

namespace {

// How many seals each sealed widget carries. A widget destroyed while sealed leaves the table.
std::map<const QObject*, int>& sealCounts() {
    static std::map<const QObject*, int> counts;
    return counts;
}

bool takesPart(const QObject* object) {
    return qobject_cast<const QWidget*>(object) != nullptr || qobject_cast<const QAction*>(object) != nullptr;
}

// What a sealed widget or action answers: nothing to read, nothing to press, nowhere to go below.
class SealedAccessible final : public QAccessibleInterface {
public:
    explicit SealedAccessible(QObject* object) : object_(object) {}

    bool isValid() const override { return object_ != nullptr; }
    QObject* object() const override { return object_; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        if (object_ == nullptr) return nullptr;
        // A window belongs to the application, whatever widget owns it.
        if (const auto* widget = qobject_cast<const QWidget*>(object_.data()); widget != nullptr && widget->isWindow())
            return QAccessible::queryAccessibleInterface(qApp);
        return QAccessible::queryAccessibleInterface(object_->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        state.disabled = true;
        return state;
    }

private:
    QPointer<QObject> object_;
};

QAccessibleInterface* sealedInterfaceFactory(const QString& key, QObject* object) {
    if (sealCounts().empty() || object == nullptr) return nullptr;
    // Qt asks once for each class up the object's hierarchy; the object's own class is enough.
    if (key != QLatin1String(object->metaObject()->className())) return nullptr;
    if (!takesPart(object) || !AccessibilitySeal::isSealed(object)) return nullptr;
    return new SealedAccessible(object);
}

void installFactoryOnce() {
    static const bool installed = [] {
        // Installed last, so asked before Qt's own widget factories.
        QAccessible::installFactory(sealedInterfaceFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

AccessibilitySeal& AccessibilitySeal::instance() {
    static auto* seal = new AccessibilitySeal;
    return *seal;
}

void AccessibilitySeal::seal(QWidget* root) {
    if (root == nullptr) return;
    if (const auto found = sealCounts().find(root); found != sealCounts().end()) {
        ++found->second;
        return;
    }
    installFactoryOnce();
    sealCounts()[root] = 1;
    connect(root, &QObject::destroyed, &instance(), [root] { sealCounts().erase(root); });
    dropInterfaces(root);
}

void AccessibilitySeal::unseal(QWidget* root) {
    const auto found = sealCounts().find(root);
    if (found == sealCounts().end()) return;
    if (--found->second > 0) return;
    sealCounts().erase(found);
    disconnect(root, &QObject::destroyed, &instance(), nullptr);
    // The empty interfaces made while sealed go; readers get the widgets' own again.
    dropInterfaces(root);
    instance().releaseWaiting();
}

bool AccessibilitySeal::isSealed(const QObject* object) {
    if (sealCounts().empty()) return false;
    for (; object != nullptr; object = object->parent())
        if (sealCounts().contains(object)) return true;
    return false;
}

void AccessibilitySeal::dropInterfaces(QWidget* root) {
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    for (QObject* object : std::as_const(objects)) {
        if (!takesPart(object)) continue;
        // Asking makes an interface where there was none; it goes at once with the others.
        if (QAccessibleInterface* access = QAccessible::queryAccessibleInterface(object))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(access));
    }
}

void AccessibilitySeal::whenUnsealed(QWidget* asker, std::function<void()> action) {
    if (!action) return;
    if (asker == nullptr || !isSealed(asker)) {
        action();
        return;
    }
    instance().waiting_.push_back({QPointer<QWidget>(asker), std::move(action)});
}

int AccessibilitySeal::waitingCount() {
    int count = 0;
    for (const Waiting& entry : instance().waiting_)
        if (entry.asker != nullptr) ++count;
    return count;
}

void AccessibilitySeal::releaseWaiting() {
    // An action may ask again (its asker sealed once more): that request waits in the new list.
    std::vector<Waiting> waiting = std::exchange(waiting_, {});
    for (Waiting& entry : waiting) {
        if (entry.asker == nullptr) continue;
        if (isSealed(entry.asker)) {
            waiting_.push_back(std::move(entry));
            continue;
        }
        entry.action();
    }
}

} // namespace tolvo::app
