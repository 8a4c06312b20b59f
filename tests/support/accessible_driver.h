#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

class QQuickItem;
class QWindow;

namespace testsupport {

// Drives a window the way assistive technology does: it finds controls by walking the
// accessible tree down from the window's own interface, matching role and name; it acts only
// through the accessible actions a screen reader offers (press, toggle, set focus); and it
// reads back what a screen reader would hear. Nothing here touches the item tree, so a control
// that works for the mouse but not for assistive technology fails here.
class AccessibleDriver final {
public:
    explicit AccessibleDriver(QWindow *window);

    // Every interface a screen reader reaches from the window, depth first, skipping what is
    // not shown (and everything under it).
    [[nodiscard]] QList<QAccessibleInterface *> shown() const;
    // The first shown interface of that role and name; nullptr when there is none.
    [[nodiscard]] QAccessibleInterface *find(QAccessible::Role role, const QString &name) const;
    // Waits (up to `timeoutMs`) until such an interface is shown and returns it.
    [[nodiscard]] QAccessibleInterface *waitFor(QAccessible::Role role, const QString &name,
                                                int timeoutMs = 5000) const;
    // Waits (up to `timeoutMs`) for a shown interface of that role whose name starts with `prefix`.
    [[nodiscard]] QAccessibleInterface *waitForPrefix(QAccessible::Role role, const QString &prefix,
                                                      int timeoutMs = 5000) const;
    // Whether such an interface is shown within `timeoutMs`.
    [[nodiscard]] bool appears(QAccessible::Role role, const QString &name, int timeoutMs = 5000) const;

    // The actions; false when the control does not offer that action.
    // Does `action` (one of QAccessibleActionInterface's names) as a screen reader's command
    // does; false when the control does not offer it.
    static bool perform(QAccessibleInterface *control, const QString &action);
    static bool press(QAccessibleInterface *control);
    static bool toggle(QAccessibleInterface *control);
    static bool setFocus(QAccessibleInterface *control);
    // Finds, then presses (or toggles); false when the control is not shown or offers no such action.
    bool press(QAccessible::Role role, const QString &name, int timeoutMs = 5000) const;
    bool toggle(QAccessible::Role role, const QString &name, int timeoutMs = 5000) const;

    // What a screen reader hears.
    [[nodiscard]] static QString name(QAccessibleInterface *control);
    [[nodiscard]] static QString value(QAccessibleInterface *control);
    [[nodiscard]] static QAccessible::State state(QAccessibleInterface *control);
    // Disabled, as assistive technology can tell: Qt 6.4 reports no disabled state for Qt Quick
    // items, so this asks the item behind the interface.
    [[nodiscard]] static bool enabled(QAccessibleInterface *control);
    // Enters `text` (ASCII) after what an editable control holds, as a screen-reader user does:
    // focus through the accessible action, then the keys; true once the control's accessible
    // value ends with it.
    bool enterText(QAccessibleInterface *control, const QString &text) const;

    // "Heading 'Settings'", for failure messages.
    [[nodiscard]] static QString describe(QAccessibleInterface *control);

private:
    QWindow *m_window;
};

} // namespace testsupport
