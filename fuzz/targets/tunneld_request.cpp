// What a local caller writes to the tunnel helper's socket: request lines of JSON, and for a
// start the configuration it carries.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "tunneld/request_reading.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_plan.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonDocument>

ZEMBREL_FUZZ_TARGET(tunneld_request)
{
    // The bytes arrive in two reads, split where the first byte says.
    fuzz::FuzzInput input(data, size);
    // Must come before rest(), which takes everything left.
    const int split = input.choose(256);
    const QByteArray bytes = input.rest();
    // split is 0 to 255, so the cut falls before the end of any non-empty input: 128 with 10 bytes
    // left puts 5 in the first read.
    QByteArray buffer = bytes.left(split * bytes.size() / 256);
    QList<QByteArray> lines = tunneld::takeRequestLines(buffer).lines;
    // Appended to what the first call left in buffer, so a line cut by the split can be completed
    // here.
    buffer += bytes.mid(split * bytes.size() / 256);
    const tunneld::RequestLines second = tunneld::takeRequestLines(buffer);
    lines += second.lines;
    // A line feed may stay behind only when the second read reports an overlong line.
    fuzz::require(!buffer.contains('\n') || second.overlong, "every complete line is taken");

    for (const QByteArray &line : std::as_const(lines)) {
        // The limit is exclusive: a line of exactly kMaxLineBytes already fails.
        fuzz::require(line.size() < tunneld::protocol::kMaxLineBytes, "no line longer than the limit");
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // Malformed JSON gives a null document, so it is skipped here just like an array.
        if (!document.isObject()) {
            continue;
        }
        const QJsonObject request = document.object();
        const QString operation = request.value(QLatin1String(tunneld::protocol::kOp)).toString();
        // A TunnelError is an accepted refusal. Caught inside the loop, it ends only this line and
        // the next one is still read; a failed require aborts instead of throwing.
        try {
            if (operation == QLatin1String(tunneld::protocol::kOpStart)) {
                const tunneld::StartRequest start = tunneld::startRequestOf(request);
                fuzz::require(start.allowedAddresses.size() <= tunneld::protocol::kMaxAllowedAddresses,
                              "at most kMaxAllowedAddresses addresses");
                (void)tunneld::readTunnelConfig(start.wgQuickConfig);
            } else if (operation == QLatin1String(tunneld::protocol::kOpOpenForSignIn)) {
                const int seconds = tunneld::signInSecondsOf(request.value(QLatin1String(tunneld::protocol::kSeconds)));
                fuzz::require(seconds >= 1 && seconds <= tunneld::protocol::kMaxSignInSeconds,
                              "a sign-in window is 1 to kMaxSignInSeconds seconds");
            }
        } catch (const tunneld::TunnelError &) {
        }
    }
}
