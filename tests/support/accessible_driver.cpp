/*
 * Takes a fresh walk of the window's accessible tree on each lookup, and the waiting functions
 * repeat that walk until a match turns up or time runs out. The actions given a role and name pass
 * the result of a wait to the static ones, which turn null into false, so a control that did not
 * appear and one that lacks the action look the same to the caller. Interfaces are borrowed from
 * Qt's accessibility cache: the caller must not delete them or keep them beyond the life of the
 * object they describe.
 */
#include "support/accessible_driver.h"

#include <QQuickItem>
#include <QTest>
#include <QWindow>

namespace testsupport {

namespace {

void collectShown(QAccessibleInterface *node, QList<QAccessibleInterface *> &into)
{
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface *child = node->child(index);
        if (!child || !child->isValid() || child->state().invisible) {
            continue;
        }
        // A parent goes in before its descendants, so if both match a role and name, find()
        // returns the outer one.
        into.append(child);
        collectShown(child, into);
    }
}

bool doListedAction(QAccessibleInterface *control, const QString &action)
{
    QAccessibleActionInterface *actions = control ? control->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action)) {
        return false;
    }
    // doAction() reports nothing back, so true means that the action was offered and requested,
    // not that it had an effect.
    actions->doAction(action);
    return true;
}

} // namespace

AccessibleDriver::AccessibleDriver(QWindow *window) : m_window(window) {}

QList<QAccessibleInterface *> AccessibleDriver::shown() const
{
    QList<QAccessibleInterface *> found;
    // The window's own interface is only the starting point and is not in the list; without one
    // the list is empty.
    if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(m_window)) {
        collectShown(root, found);
    }
    return found;
}

QAccessibleInterface *AccessibleDriver::find(QAccessible::Role role, const QString &name) const
{
    const QList<QAccessibleInterface *> all = shown();
    for (QAccessibleInterface *control : all) {
        if (control->role() == role && control->text(QAccessible::Name) == name) {
            return control;
        }
    }
    return nullptr;
}

QAccessibleInterface *AccessibleDriver::waitFor(QAccessible::Role role, const QString &name, int timeoutMs) const
{
    QAccessibleInterface *found = nullptr;
    // Each attempt overwrites `found`, so it is still null after a timeout and the wait's own
    // result is not needed.
    [[maybe_unused]] const bool appeared =
        QTest::qWaitFor([&] { return (found = find(role, name)) != nullptr; }, timeoutMs);
    return found;
}

QAccessibleInterface *AccessibleDriver::waitForPrefix(QAccessible::Role role, const QString &prefix,
                                                      int timeoutMs) const
{
    QAccessibleInterface *found = nullptr;
    [[maybe_unused]] const bool appeared = QTest::qWaitFor(
        [&] {
            const QList<QAccessibleInterface *> all = shown();
            for (QAccessibleInterface *control : all) {
                if (control->role() == role && control->text(QAccessible::Name).startsWith(prefix)) {
                    found = control;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool AccessibleDriver::appears(QAccessible::Role role, const QString &name, int timeoutMs) const
{
    return waitFor(role, name, timeoutMs) != nullptr;
}

bool AccessibleDriver::perform(QAccessibleInterface *control, const QString &action)
{
    return doListedAction(control, action);
}

bool AccessibleDriver::press(QAccessibleInterface *control)
{
    return doListedAction(control, QAccessibleActionInterface::pressAction());
}

bool AccessibleDriver::toggle(QAccessibleInterface *control)
{
    return doListedAction(control, QAccessibleActionInterface::toggleAction());
}

bool AccessibleDriver::setFocus(QAccessibleInterface *control)
{
    return doListedAction(control, QAccessibleActionInterface::setFocusAction());
}

bool AccessibleDriver::press(QAccessible::Role role, const QString &name, int timeoutMs) const
{
    return press(waitFor(role, name, timeoutMs));
}

bool AccessibleDriver::toggle(QAccessible::Role role, const QString &name, int timeoutMs) const
{
    return toggle(waitFor(role, name, timeoutMs));
}

QString AccessibleDriver::name(QAccessibleInterface *control)
{
    return control ? control->text(QAccessible::Name) : QString();
}

QString AccessibleDriver::value(QAccessibleInterface *control)
{
    if (!control) {
        return {};
    }
    // Editable controls give their whole text here; controls without a text interface fall back to
    // the Value string.
    if (QAccessibleTextInterface *text = control->textInterface()) {
        return text->text(0, text->characterCount());
    }
    return control->text(QAccessible::Value);
}

QAccessible::State AccessibleDriver::state(QAccessibleInterface *control)
{
    return control ? control->state() : QAccessible::State();
}

bool AccessibleDriver::enabled(QAccessibleInterface *control)
{
    // An interface with no Qt Quick item behind it counts as not enabled. QQuickItem::isEnabled()
    // is also false when an ancestor is disabled.
    auto *item = control ? qobject_cast<QQuickItem *>(control->object()) : nullptr;
    return item && item->isEnabled() && !control->state().disabled;
}

bool AccessibleDriver::enterText(QAccessibleInterface *control, const QString &text) const
{
    // The keys go to the window, which hands them to whichever item has focus, so typing without
    // this step could land elsewhere.
    if (!setFocus(control)) {
        return false;
    }
    for (const QChar character : text) {
        QTest::keyClick(m_window, character.toLatin1());
    }
    // The field may already hold text: typing "cd" after "ab" gives "abcd", which passes here but
    // would fail a test for equality.
    return QTest::qWaitFor([control, &text] { return value(control).endsWith(text); }, 2000);
}

QString AccessibleDriver::describe(QAccessibleInterface *control)
{
    if (!control) {
        return QStringLiteral("<none>");
    }
    // valueToKey() gives null for a role without an enumerator, which becomes an empty string and
    // then the plain number.
    QString role = QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(control->role()));
    if (role.isEmpty()) {
        role = QString::number(control->role());
    }
    const QObject *object = control->object();
    return role + QStringLiteral(" '") + control->text(QAccessible::Name) + QStringLiteral("' (")
           + (object ? object->objectName() + QLatin1Char(' ') + QString::fromLatin1(object->metaObject()->className())
                     : QString())
           + QLatin1Char(')');
}

} // namespace testsupport
