#pragma once

#include <QAbstractHttpServer>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace account {

// The outcome the redirect's query stands for; decides the page the browser gets.
enum class RedirectOutcome {
    Completed, // "Sign-in complete..."
    Cancelled, // "Sign-in was cancelled..."
};

// The small HTTP server on the loopback interface that receives the browser's redirect during
// a Google sign-in. It only serves GET requests from this user's programs for the redirect URI's
// path whose query holds "code" or "error"; every other request (a browser's icon request, another
// user's program) gets 404 with an empty body. The pages are fixed texts: nothing of the request
// is ever written into them.
class LoopbackListener final : public QAbstractHttpServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackListener)
public:
    struct RedirectHandler {
        std::function<RedirectOutcome(const QUrlQuery &query)> classify;
        // Called once the page has been sent; it may close the listener.
        std::function<void(RedirectOutcome outcome, const QUrlQuery &query)> report;
    };

    // Takes over `servers`, which must already listen.
    LoopbackListener(QList<QTcpServer *> servers, QString redirectPath, QObject *parent = nullptr);
    ~LoopbackListener() override;

    void setRedirectHandler(RedirectHandler handler) { m_handler = std::move(handler); }

    // Stops listening, drops open connections and deletes the listener once control returns
    // to the event loop (it may be called from inside its own request handling).
    void close();

    [[nodiscard]] quint16 port() const;

    // The HTML page the browser shows for an outcome.
    [[nodiscard]] static QByteArray pageFor(RedirectOutcome outcome);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QList<QPointer<QTcpServer>> m_servers;
    QString m_redirectPath;
    RedirectHandler m_handler;
};

// Owning handle that closes the listener when it goes.
struct LoopbackListenerCloser {
    void operator()(LoopbackListener *listener) const { listener->close(); }
};
using LoopbackListenerHandle = std::unique_ptr<LoopbackListener, LoopbackListenerCloser>;

// Listens on "::1" and 127.0.0.1 port `port` (127.0.0.1 alone on a machine without IPv6); when
// either is held by someone else, throws ApiMessageError "Port 8000 is in use. Close the app
// using it and try again.". Never binds anything but a loopback address. Requests are answered
// only when they come from a program of this user.
[[nodiscard]] LoopbackListenerHandle bindLoopbackListener(QString redirectPath, quint16 port = 8000);

} // namespace account
