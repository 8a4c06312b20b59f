#pragma once

#include "app/backend/http_client.h"
#include "app/backend/http_messages.h"

#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace backend {

// One network reply seen as a response body. It owns the reply (freed with deleteLater when the
// last holder lets go) and enforces the request's time limit by aborting the reply.
class ReplyBody final : public HttpBodySource, public std::enable_shared_from_this<ReplyBody> {
public:
    // Takes ownership of `reply` and starts the time limit, if any.
    [[nodiscard]] static std::shared_ptr<ReplyBody> adopt(QNetworkReply *reply, TimeLimit limit, QString what);
    ~ReplyBody() override;

    // Completes once the status and headers are known (or the reply ended without them).
    [[nodiscard]] QCoro::Task<> waitForStart();

    // Throws when the reply ended without an answer: time limit, transport failure.
    void throwIfNoAnswer() const;

    [[nodiscard]] QNetworkReply &reply() const { return *m_reply; }

    [[nodiscard]] QCoro::Task<QByteArray> readAll() override;

private:
    ReplyBody(QNetworkReply *reply, QString what);

    static QCoro::Task<> waitForStartOf(std::shared_ptr<ReplyBody> self);
    static QCoro::Task<QByteArray> readAllOf(std::shared_ptr<ReplyBody> self);
    void throwIfAbandoned() const;
    void throwIfFailed() const;

    QPointer<QNetworkReply> m_reply;
    QString m_what;
    bool m_timedOut = false;
    std::optional<QByteArray> m_bytes;
};

// The default client: Qt's network access manager, one per process, shared by every instance.
// A request's time limit aborts the transfer when it passes, during the wait for the answer as
// well as while its body is read.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient() = default;

    [[nodiscard]] QCoro::Task<StreamedHttpResponse> send(HttpRequest request) override;
};

} // namespace backend
