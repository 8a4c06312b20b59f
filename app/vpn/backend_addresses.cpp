/*
 * Starts a lookup for each non-empty host, then collects the results into one list without
 * duplicates.
 */
#include "app/vpn/backend_addresses.h"

#include "engine/async.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <vector>

namespace vpn {

namespace {

QCoro::Task<QList<QHostAddress>> lookUp(QString host, std::chrono::milliseconds limit)
{
    QHostAddress literal;
    if (literal.setAddress(host)) {
        co_return QList<QHostAddress>{literal};
    }
    // The lookup and the timer complete the same wait, so a silent resolver holds it up no longer
    // than `limit`.
    engine::SharedCompletion<QList<QHostAddress>> resolved;
    QHostInfo::lookupHost(host, resolved.context(), [resolved](const QHostInfo &info) mutable {
        resolved.complete(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    });
    QTimer::singleShot(limit, resolved.context(), [resolved]() mutable { resolved.complete(); });
    co_return co_await resolved.wait();
}

} // namespace

QCoro::Task<QStringList> resolveAddresses(QStringList hosts, std::chrono::milliseconds limit)
{
    std::vector<QCoro::Task<QList<QHostAddress>>> lookups;
    for (const QString &host : std::as_const(hosts)) {
        if (!host.isEmpty()) {
            // A QCoro task starts running when it is created, so the lookups overlap: three silent
            // hosts with a 2 s limit cost about 2 s, not 6.
            lookups.push_back(lookUp(host, limit));
        }
    }
    QStringList addresses;
    // Awaited in host order, so earlier hosts get the openings first.
    for (QCoro::Task<QList<QHostAddress>> &lookup : lookups) {
        const QList<QHostAddress> found = co_await std::move(lookup);
        for (QHostAddress address : found) {
            // A zone names an interface of this machine, nothing the block could use.
            address.setScopeId(QString());
            const QString text = address.toString();
            // Compared without the zone: fe80::1 seen on two interfaces takes one opening.
            if (!addresses.contains(text) && addresses.size() < kMaxBlockOpenings) {
                addresses.append(text);
            }
        }
    }
    co_return addresses;
}

} // namespace vpn
