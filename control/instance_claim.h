#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace control {

// The outcome of a start's attempt to become the profile's one client.
struct InstanceClaim {
    enum class Outcome {
        // This start owns the profile: `listeningSocket` is bound and listening (Linux), or -1
        // where the client listens by name itself (Windows).
        Claimed,
        // Another client owns the profile and was handed this start's arguments.
        Forwarded,
        // Neither could be done (no runtime folder, a socket of another user); `problem` says why.
        Unavailable,
    };
    Outcome outcome = Outcome::Unavailable;
    qintptr listeningSocket = -1;
    QString problem;
};

// Connects to the control socket at `address`; when a client answers, sends it `activation`
// (one request line) and waits up to `replyWait` for its answer. When nothing listens there,
// a socket file left by a client that ended without removing it is replaced by a fresh one,
// owner-only. Works without any Qt application object or event loop, so a second start can
// leave before it creates anything on the screen.
[[nodiscard]] InstanceClaim claimInstance(const QString &address, const QByteArray &activation,
                                          std::chrono::milliseconds replyWait);

} // namespace control
