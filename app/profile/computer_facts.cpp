/*
 * Asks the device information channel for its facts and copies the reply, field by field, into a
 * ComputerFacts.
 */
#include "app/profile/computer_facts.h"

#include "engine/channel.h"
#include "engine/channels/device_info_channel.h"

namespace profile {

QCoro::Task<ComputerFacts> readComputerFacts(QPointer<engine::Channel> channel)
{
    namespace names = engine::channels::device_info;
    QCoro::Task<QVariant> reply =
        engine::invokeChannel(std::move(channel), QStringLiteral("device information"), names::kDeviceInfo);
    // A reply that is not a map becomes an empty one, and a fact missing from it becomes an empty
    // string or, for the build number, 0.
    const QVariantMap facts = (co_await std::move(reply)).toMap();
    co_return ComputerFacts{
        .computerName = facts.value(names::kComputerName).toString(),
        .productName = facts.value(names::kProductName).toString(),
        .buildNumber = facts.value(names::kBuildNumber).toInt(),
        .osName = facts.value(names::kOsName).toString(),
        .osVersion = facts.value(names::kOsVersion).toString(),
        .platform = facts.value(names::kPlatform).toString(),
    };
}

} // namespace profile
