#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>

namespace engine {
class Channel;
}
namespace core {
class StateGraph;
}

namespace startup {

// splashRepositoryProvider: answers whether the machine can reach the internet, and passes on
// the connectivity monitor's changes of connection kinds.
class SplashRepository final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashRepository)
public:
    // The connectivity channel of the running app and the configured reachability host.
    explicit SplashRepository(core::StateGraph &graph);
    SplashRepository(engine::Channel *connectivity, QString reachabilityHost, std::chrono::milliseconds lookupLimit,
                     QObject *parent = nullptr);

    // True when the reachability host resolves to an address within the look-up limit;
    // otherwise whether any connection kind other than "none" is up. Never throws.
    [[nodiscard]] QCoro::Task<bool> hasInternet();

    // The connection kinds up now; throws when the monitor cannot answer.
    [[nodiscard]] QCoro::Task<QStringList> connectionKinds();

signals:
    // Only when the list of kinds differs from the previous one.
    void connectivityChanged(const QStringList &kinds);

private:
    static QCoro::Task<bool> runHasInternet(QPointer<SplashRepository> self);

    QPointer<engine::Channel> m_connectivity;
    QString m_reachabilityHost;
    std::chrono::milliseconds m_lookupLimit;
};

[[nodiscard]] SplashRepository &splashRepositoryProvider(core::StateGraph &graph);

} // namespace startup
