/*
 * Decides whether the machine is online in two stages: a name look-up with a time limit, then, if
 * that fails, the connection kinds reported by the connectivity channel. The check runs in a
 * static coroutine holding a guarded pointer, so it can notice after the look-up that the
 * repository is gone. Independently of that check, change events from the channel are passed on as
 * a signal.
 */
#include "app/startup/splash_repository.h"

#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/startup/splash_timings.h"
#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/channels/connectivity_channel.h"
#include "engine/plugin_registry.h"

#include <QHostInfo>
#include <QTimer>

namespace startup {

namespace {

// Whether `host` resolves to at least one address whose first one is usable, within `limit`.
QCoro::Task<bool> resolvesWithin(QString host, std::chrono::milliseconds limit)
{
    // The look-up callback and the timer share this completion, so a look-up that has not answered
    // within `limit` ends the wait with false.
    engine::SharedCompletion<bool> resolved;
    QHostInfo::lookupHost(host, resolved.context(), [resolved](const QHostInfo &info) mutable {
        // The emptiness test must stay ahead of first(), which may not be called on an empty list.
        const QList<QHostAddress> addresses = info.addresses();
        resolved.complete(info.error() == QHostInfo::NoError && !addresses.isEmpty()
                          && !addresses.first().toString().isEmpty());
    });
    QTimer::singleShot(limit, resolved.context(), [resolved]() mutable { resolved.complete(false); });
    co_return co_await resolved.wait();
}

} // namespace

SplashRepository::SplashRepository(core::StateGraph &graph)
    : SplashRepository(graph.plugins().channel(QLatin1String(engine::channels::kConnectivity)),
                       graph.config().reachabilityHost, SplashTimings{}.reachabilityLookup)
{
}

SplashRepository::SplashRepository(engine::Channel *connectivity, QString reachabilityHost,
                                   std::chrono::milliseconds lookupLimit, QObject *parent)
    : QObject(parent),
      m_connectivity(connectivity),
      m_reachabilityHost(std::move(reachabilityHost)),
      m_lookupLimit(lookupLimit)
{
    // Without a channel there is nothing to subscribe to, so connectivityChanged is never emitted.
    if (m_connectivity) {
        connect(m_connectivity, &engine::Channel::event, this, [this](const QString &name, const QVariantMap &payload) {
            if (name == engine::channels::connectivity::kChangedEvent) {
                emit connectivityChanged(payload.value(engine::channels::connectivity::kKindsKey).toStringList());
            }
        });
    }
}

QCoro::Task<QStringList> SplashRepository::connectionKinds()
{
    auto answer = engine::invokeChannel(m_connectivity, QStringLiteral("the connectivity monitor"),
                                        engine::channels::connectivity::kCheck);
    co_return (co_await std::move(answer)).toStringList();
}

QCoro::Task<bool> SplashRepository::hasInternet() { return runHasInternet(QPointer<SplashRepository>(this)); }

QCoro::Task<bool> SplashRepository::runHasInternet(QPointer<SplashRepository> self)
{
    const bool resolved = co_await resolvesWithin(self->m_reachabilityHost, self->m_lookupLimit);
    if (resolved) {
        co_return true;
    }
    // The second stage reads the channel from the repository, so a repository destroyed during the
    // look-up ends the check as offline.
    if (!self) {
        co_return false;
    }
    try {
        const QStringList kinds = co_await self->connectionKinds();
        // An empty list counts as offline, and so does "none" next to other kinds; a list with
        // just one other kind gives true.
        co_return !kinds.contains(engine::channels::connectivity::kNone) && !kinds.isEmpty();
    } catch (...) {
        logSink(QStringLiteral("Connectivity check failed: ") + core::loggableErrorText(std::current_exception()));
        co_return false;
    }
}

SplashRepository &splashRepositoryProvider(core::StateGraph &graph) { return graph.read<SplashRepository>(); }

} // namespace startup
