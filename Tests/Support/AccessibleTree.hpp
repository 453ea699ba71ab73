#pragma once

// What a screen reader or another program on the accessibility bus reads of the application: the
// tree of Qt's accessibility interfaces, walked from a widget or from every top-level window. Qt
// tests share it so that "what is readable" means the same in each of them.

#include <functional>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tolvo::testing {

struct AccessibleNode {
    QAccessibleInterface* access = nullptr;
    QObject* object = nullptr; // null for items of a view (rows, cells) and other virtual nodes
    QString path;              // role names from the root, for messages
    QAccessible::Role role = QAccessible::NoRole;
    QAccessible::State state;
    QString name;
    QString description;
    QString value;       // QAccessible::Value, or the value interface's current value
    QString text;        // the whole text of a text interface (fields, labels with text)
    QStringList actions; // what another program can trigger

    // Every text a reader gets from this node.
    QString everything() const { return QStringList{name, description, value, text}.join(QLatin1Char('\n')); }
    bool showing() const { return !state.invisible && !state.offscreen; }
};

inline QString roleName(QAccessible::Role role) {
    return QString::number(static_cast<int>(role), 16).prepend(QStringLiteral("role0x"));
}

inline AccessibleNode describeAccessible(QAccessibleInterface* access, const QString& path) {
    AccessibleNode node;
    node.access = access;
    node.object = access->object();
    node.role = access->role();
    node.state = access->state();
    node.name = access->text(QAccessible::Name);
    node.description = access->text(QAccessible::Description);
    node.value = access->text(QAccessible::Value);
    if (QAccessibleValueInterface* value = access->valueInterface(); value != nullptr && node.value.isEmpty())
        node.value = value->currentValue().toString();
    if (QAccessibleTextInterface* text = access->textInterface(); text != nullptr)
        node.text = text->text(0, text->characterCount());
    if (QAccessibleActionInterface* actions = access->actionInterface(); actions != nullptr)
        node.actions = actions->actionNames();
    QString className;
    if (node.object != nullptr) className = QString::fromLatin1(node.object->metaObject()->className());
    node.path = path + QLatin1Char('/') + (className.isEmpty() ? roleName(node.role) : className);
    if (node.object != nullptr && !node.object->objectName().isEmpty()) node.path += QLatin1Char('#') + node.object->objectName();
    return node;
}

// Depth first, the root included. Hidden nodes are visited too (a reader can still query them);
// filter with showing() where only what is on screen matters.
inline void walkAccessible(QAccessibleInterface* root, const std::function<void(const AccessibleNode&)>& visit,
                           const QString& path = {}, int depth = 0) {
    if (root == nullptr || depth > 64) return;
    const AccessibleNode node = describeAccessible(root, path);
    visit(node);
    const int count = root->childCount();
    for (int i = 0; i < count; ++i) walkAccessible(root->child(i), visit, node.path, depth + 1);
}

// What a reader hears as the name of one widget: its accessible name, or what Qt derives from its
// text, label or buddy when none is set.
inline QString readerName(QObject* object) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(object);
    return access != nullptr ? access->text(QAccessible::Name) : QString();
}

inline std::vector<AccessibleNode> accessibleNodes(QObject* root) {
    std::vector<AccessibleNode> nodes;
    walkAccessible(QAccessible::queryAccessibleInterface(root), [&](const AccessibleNode& node) { nodes.push_back(node); });
    return nodes;
}

// What the whole application offers: every top-level window Qt knows, shown or not.
inline std::vector<AccessibleNode> accessibleNodesOfApplication() {
    std::vector<AccessibleNode> nodes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto more = accessibleNodes(window);
        nodes.insert(nodes.end(), more.begin(), more.end());
    }
    return nodes;
}

} // namespace tolvo::testing
