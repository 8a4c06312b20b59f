/*
 * Keeps the navigation stack and tells a mirroring view about each change through signals. A
 * change first checks the route, then updates the stack, emits the specific signal followed by
 * stackChanged, and last completes the results of entries that left. Entry ids link the stack to
 * the map of pending results, which holds only pushed screens.
 */
#include "app/ui/navigator.h"

#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"

#include <QQmlEngine>

namespace ui {

Navigator::Navigator(core::StateGraph &) {}

// The map is emptied before anything completes, so code resumed by a completion cannot disturb the
// loop. The map's values are const here, hence the copy, which shares its state with the task
// handed out by push().
Navigator::~Navigator()
{
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[id, completion] : waiting) {
        auto pending = completion;
        pending.complete(QVariant());
    }
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    auto *navigator = &QmlGraph::graph().read<Navigator>();
    // The graph owns this object, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

QUrl Navigator::screenUrl(const QString &route) { return routes::screenUrl(route); }

QVariantList Navigator::screens() const
{
    QVariantList screens;
    for (const NavigationEntry &entry : m_stack) {
        screens.append(QVariantMap{{QStringLiteral("screen"), routes::screenUrl(entry.route)},
                                   {QStringLiteral("arguments"), entry.arguments}});
    }
    return screens;
}

QString Navigator::currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last().route; }

bool Navigator::contains(quint64 entryId) const
{
    return std::any_of(m_stack.cbegin(), m_stack.cend(),
                       [entryId](const NavigationEntry &entry) { return entry.id == entryId; });
}

bool Navigator::knows(const QString &route, const char *operation) const
{
    if (routes::screenUrl(route).isEmpty()) {
        logSink(
            QStringLiteral("Navigator: no screen for route \"%1\"; %2 ignored").arg(route, QLatin1String(operation)));
        return false;
    }
    return true;
}

// Ids start at 1 and are not reused, so showing a route again after closing it gives a new id, and
// contains() stays false for the old one.
NavigationEntry Navigator::makeEntry(const QString &route, const QVariantMap &arguments)
{
    return NavigationEntry{.id = m_nextId++, .route = route, .arguments = arguments};
}

void Navigator::release(const NavigationEntry &entry, const QVariant &result)
{
    // Entries made by replace() or replaceAll() have nobody waiting, so finding nothing is normal.
    const auto found = m_waiting.find(entry.id);
    if (found == m_waiting.end()) {
        return;
    }
    // Copied out and erased first: the map no longer holds the entry if completing it leads back
    // into the navigator.
    auto completion = found->second;
    m_waiting.erase(found);
    completion.complete(result);
}

void Navigator::replaceAll(const QString &route, const QVariantMap &arguments)
{
    if (!knows(route, "replaceAll")) {
        return;
    }
    const QList<NavigationEntry> removed = std::exchange(m_stack, {makeEntry(route, arguments)});
    emit replacedAll(routes::screenUrl(route), arguments);
    emit stackChanged();
    // Released last, so whoever resumes already sees the new stack and the signals have gone out.
    for (const NavigationEntry &entry : removed) {
        release(entry, QVariant());
    }
}

void Navigator::replace(const QString &route, const QVariantMap &arguments)
{
    if (!knows(route, "replace")) {
        return;
    }
    if (m_stack.isEmpty()) {
        replaceAll(route, arguments);
        return;
    }
    // The new entry does not inherit the waiting caller. If A was pushed and is replaced by B, A's
    // caller gets an empty value now, and a later pop of B hands its result to nobody.
    const NavigationEntry removed = std::exchange(m_stack.last(), makeEntry(route, arguments));
    emit replacedTop(routes::screenUrl(route), arguments);
    emit stackChanged();
    release(removed, QVariant());
}

// A plain function returning a task, not a coroutine itself, so its body runs at the call. A
// refused route yields a task that is already complete with an empty value.
QCoro::Task<QVariant> Navigator::push(const QString &route, const QVariantMap &arguments)
{
    engine::SharedCompletion<QVariant> completion;
    if (!knows(route, "push")) {
        completion.complete(QVariant());
        return completion.wait();
    }
    const NavigationEntry entry = makeEntry(route, arguments);
    m_stack.append(entry);
    // Stored before the signals, so a slot that pops this screen at once still finds the
    // completion.
    m_waiting.emplace(entry.id, completion);
    emit pushed(routes::screenUrl(route), arguments);
    emit stackChanged();
    return completion.wait();
}

void Navigator::pop(const QVariant &result)
{
    if (!canPop()) {
        logSink(QStringLiteral("Navigator: the last screen cannot be popped"));
        return;
    }
    const NavigationEntry removed = m_stack.takeLast();
    emit popped();
    emit stackChanged();
    release(removed, result);
}

} // namespace ui
