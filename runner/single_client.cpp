#include "runner/single_client.h"

#include "control/control_protocol.h"
#include "control/profile_socket.h"

#include <QJsonArray>

namespace runner {

namespace {
// How long a second start waits for the running client to acknowledge its arguments.
constexpr std::chrono::milliseconds kAcknowledgementWait{5000};
} // namespace

control::InstanceClaim claimProfile(const QStringList &arguments, QString *controlAddress)
{
    *controlAddress = control::socketAddressFor(control::profileFolderOf(arguments));
    const QByteArray activation = control::encodeRequest(
        {.id = 0,
         .command = QLatin1String(control::commands::kActivate),
         .arguments = QJsonObject{{QStringLiteral("argv"), QJsonArray::fromStringList(arguments)}}});
    return control::claimInstance(*controlAddress, activation, kAcknowledgementWait);
}

} // namespace runner
