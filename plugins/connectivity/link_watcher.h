#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

namespace plugins::connectivity {

// Tells when the machine's network links or addresses may have changed. On Linux it listens
// to the kernel's routing netlink messages (no daemon needed); elsewhere it follows
// QNetworkInformation when a backend loads, and otherwise looks again at a fixed interval.
// Bursts of changes are folded into one `changed` after a short settle time.
class LinkWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkWatcher)
public:
    static constexpr std::chrono::milliseconds kSettleTime{250};
    static constexpr std::chrono::milliseconds kPollInterval{5000};

    explicit LinkWatcher(QObject *parent = nullptr);
    ~LinkWatcher() override;

signals:
    void changed();

private:
    bool listenToNetlink();
    bool followNetworkInformation();
    void drainNetlink();

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    QTimer m_poll;
};

} // namespace plugins::connectivity
