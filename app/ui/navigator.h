#pragma once

#include "engine/async.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>

class QQmlEngine;
class QJSEngine;

namespace core {
class StateGraph;
}

namespace ui {

// One screen on the navigation stack.
struct NavigationEntry {
    quint64 id = 0;
    QString route;
    QVariantMap arguments;

    friend bool operator==(const NavigationEntry &, const NavigationEntry &) = default;
};

// The one navigation stack of the app. It records the stack itself, so view-models and tests
// can follow navigation without any QML; the root application's StackView mirrors it through
// the signals. Routes are the names in routes.h; a route without a screen in this build is
// refused (logged) and leaves the stack unchanged.
class Navigator final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(Navigator)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
public:
    // Made by the state graph only: QML must reach the graph's instance through create(), and
    // a default constructor would let the QML engine build a second one of its own.
    explicit Navigator(core::StateGraph &graph);
    // Screens still waiting for a pushed screen get an empty result.
    ~Navigator() override;

    // The graph's navigator, for QML.
    static Navigator *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Empties the stack and shows `route` as its only screen.
    void replaceAll(const QString &route, const QVariantMap &arguments = {});
    // Swaps the top screen for `route`.
    void replace(const QString &route, const QVariantMap &arguments = {});
    // Shows `route` on top; completes with the value handed to pop() when it is closed, or
    // with an empty value when it leaves the stack any other way. The screen is pushed at the
    // call, whether or not anyone awaits the result.
    [[nodiscard]] QCoro::Task<QVariant> push(const QString &route, const QVariantMap &arguments = {});
    // Closes the top screen, handing `result` to whoever pushed it. The last screen stays.
    Q_INVOKABLE void pop(const QVariant &result = {});
    [[nodiscard]] Q_INVOKABLE bool canPop() const { return m_stack.size() > 1; }

    [[nodiscard]] const QList<NavigationEntry> &stack() const { return m_stack; }
    [[nodiscard]] QString currentRoute() const;
    [[nodiscard]] int depth() const { return int(m_stack.size()); }
    // Whether the screen of `entryId` is still on the stack.
    [[nodiscard]] bool contains(quint64 entryId) const;

    [[nodiscard]] Q_INVOKABLE static QUrl screenUrl(const QString &route);
    // The stack as a view builds it from scratch, bottom first: one {screen, arguments} map per
    // entry, for a view that starts after the navigation did.
    [[nodiscard]] Q_INVOKABLE QVariantList screens() const;

signals:
    // What the StackView must do to mirror the stack, with the screen file and its arguments.
    void replacedAll(const QUrl &screen, const QVariantMap &arguments);
    void replacedTop(const QUrl &screen, const QVariantMap &arguments);
    void pushed(const QUrl &screen, const QVariantMap &arguments);
    void popped();
    void stackChanged();

private:
    [[nodiscard]] bool knows(const QString &route, const char *operation) const;
    NavigationEntry makeEntry(const QString &route, const QVariantMap &arguments);
    void release(const NavigationEntry &entry, const QVariant &result);

    QList<NavigationEntry> m_stack;
    std::map<quint64, engine::SharedCompletion<QVariant>> m_waiting;
    quint64 m_nextId = 1;
};

} // namespace ui
