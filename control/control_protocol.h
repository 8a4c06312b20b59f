#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the running client and its command line say to each other: one JSON object per line,
// each carrying the protocol version, so a command line of another release is told so plainly
// instead of being misunderstood.
namespace control {

inline constexpr int kProtocolVersion = 1;

namespace commands {
// A second start of the client hands its arguments to the first ("argv": [texts]).
inline constexpr auto kActivate = "activate";
inline constexpr auto kStatus = "status";
inline constexpr auto kLocations = "locations";
inline constexpr auto kConnect = "connect";
inline constexpr auto kDisconnect = "disconnect";
inline constexpr auto kKillSwitch = "kill-switch";
inline constexpr auto kAutoConnect = "auto-connect";
inline constexpr auto kLogin = "login";
inline constexpr auto kLogout = "logout";
inline constexpr auto kDevices = "devices";
inline constexpr auto kRemoveDevice = "remove-device";
inline constexpr auto kVersion = "version";
} // namespace commands

struct Request {
    qint64 id = 0;
    QString command;
    QJsonObject arguments;
};

struct Reply {
    qint64 id = 0;
    bool ok = false;
    QJsonObject result;
    // The client's own message when ok is false.
    QString error;
};

// One line each, ending in '\n'.
[[nodiscard]] QByteArray encodeRequest(const Request &request);
[[nodiscard]] QByteArray encodeReply(const Reply &reply);

// A request line as the client reads it; on failure `problem` says why in words a person reads
// (a line that is no JSON object, a version this client does not speak, no command).
struct DecodedRequest {
    std::optional<Request> request;
    qint64 id = 0;
    QString problem;
};
[[nodiscard]] DecodedRequest decodeRequest(const QByteArray &line);
// None when the line is no JSON object.
[[nodiscard]] std::optional<Reply> decodeReply(const QByteArray &line);

} // namespace control
