/*
 * Asks the device information channel for its facts and copies the answered map into a typed
 * record.
 */
#include "app/account/computer_facts.h"

#include "engine/channel.h"
#include "engine/channel_error.h"

namespace account {

QCoro::Task<ComputerFacts> readComputerFacts(QPointer<engine::Channel> channel)
{
    if (!channel) {
        throw engine::ChannelError(QStringLiteral("device information is not available"));
    }
    const QVariantMap facts = (co_await channel->invoke(QStringLiteral("deviceInfo"))).toMap();
    // A missing key yields an invalid QVariant, so its text comes out empty and a missing build
    // number as 0, without an error.
    co_return ComputerFacts{
        .computerName = facts.value(QStringLiteral("computerName")).toString(),
        .productName = facts.value(QStringLiteral("productName")).toString(),
        .buildNumber = facts.value(QStringLiteral("buildNumber")).toInt(),
        .osName = facts.value(QStringLiteral("osName")).toString(),
        .osVersion = facts.value(QStringLiteral("osVersion")).toString(),
        .platform = facts.value(QStringLiteral("platform")).toString(),
    };
}

} // namespace account
