#include "app/vpn/connection_control.h"

#include "app/shell/log_sink.h"

namespace vpn {

ConnectionControl connectionControlFor(shell::StateGraph &)
{
    // The VPN controller is not part of this build yet: without a VPN state nothing starts.
    return ConnectionControl{
        .snapshot = [] { return std::optional<ConnectionSnapshot>(); },
        .listen = [](QObject *, std::function<void()>) { return QMetaObject::Connection(); },
        .connect = [](QString, qint64) -> QCoro::Task<> {
            logSink(QStringLiteral("No VPN controller in this build"));
            co_return;
        },
        .disconnect = []() -> QCoro::Task<> { co_return; },
        .startStatusPolling = []() -> QCoro::Task<> { co_return; },
        .syncStatusOnce = []() -> QCoro::Task<> { co_return; },
    };
}

} // namespace vpn
