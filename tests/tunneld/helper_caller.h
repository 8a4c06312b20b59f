#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace tunneltest {

// A connection to the helper, made by a child process running as uid/gid with `groups` as its
// supplementary groups and handed back to the test: the helper judges a caller by the
// credentials it connected with, whoever uses the connection later. `error` is connect's errno
// (0: connected, then `descriptor` is the test's to close).
struct CallerSocket {
    int descriptor = -1;
    int error = 0;
};

[[nodiscard]] CallerSocket connectAs(uid_t uid, gid_t gid, const QString &socketPath,
                                     const std::vector<gid_t> &groups = {});

// How long a caller waits for what it asked the helper.
inline constexpr int kReplyLimitMs = 3000;

// One caller's conversation with the helper, a JSON line at a time, waiting without an event loop.
class HelperLines final {
public:
    explicit HelperLines(const CallerSocket &caller);

    void send(const QJsonObject &message);
    // The first line from now on that `wanted` accepts; empty when none came within `limitMs`.
    [[nodiscard]] QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &wanted, int limitMs);
    // The helper's first line: the stage event, or a refusal.
    [[nodiscard]] QJsonObject greeting(int limitMs = kReplyLimitMs);
    [[nodiscard]] QJsonObject reply(int id, int limitMs = kReplyLimitMs);
    // Sends {"id": id, "op": operation, ...arguments} and waits for its reply.
    [[nodiscard]] QJsonObject request(int id, const QString &operation, QJsonObject arguments = {},
                                      int limitMs = kReplyLimitMs);

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
};

} // namespace tunneltest
