#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

namespace engine {
class Channel;
}

namespace profile {

// What the "device_info" channel reports about this computer.
struct ComputerFacts {
    QString computerName;
    QString productName;
    int buildNumber = 0;
    QString osName;
    QString osVersion;
    QString platform;
};

// Asks the channel; throws engine::ChannelError when the facility fails or is missing.
[[nodiscard]] QCoro::Task<ComputerFacts> readComputerFacts(QPointer<engine::Channel> channel);

} // namespace profile
