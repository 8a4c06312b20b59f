#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Finding controls by objectName and reading what a screen reader would hear.
namespace testsupport {

// Searches the visual tree: list delegates are children of their view's items, not of its
// QObject tree.
inline QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (root->objectName() == objectName) {
        return root;
    }
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName)) {
            return found;
        }
    }
    return root->findChild<QQuickItem *>(objectName, Qt::FindDirectChildrenOnly);
}

inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

inline QAccessible::Role accessibleRole(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

inline QAccessible::State accessibleState(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->state() : QAccessible::State{};
}

// A left click in the middle of the item, through the window like a user's.
inline void click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Press and release apart in time, as a hand does: a list's flick handling decides on the
    // press first.
    QTest::mousePress(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::mouseRelease(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint(), 50);
}

// What a screen reader does to activate a control.
inline bool pressThroughAccessibility(QQuickItem *item)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return false;
    }
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace testsupport
