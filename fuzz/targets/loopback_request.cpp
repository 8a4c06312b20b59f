// Whatever a local program sends to the loopback listener that waits for the browser's
// redirect during a Google sign-in: the bytes go over a real loopback connection, as from the
// browser, and the listener answers them as in a sign-in.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/account/google_authorization.h"
#include "app/account/loopback_listener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const QString kState = QStringLiteral("fuzz-state");

// Connections the listener has taken so far.
int g_accepted = 0;

account::LoopbackListener &listener()
{
    // One listener for the whole run, as one sign-in keeps one open while the browser works.
    static account::LoopbackListenerHandle handle = [] {
        account::LoopbackListenerHandle bound = account::bindLoopbackListener(QStringLiteral("/callback"), 0);
        for (QTcpServer *server : bound->findChildren<QTcpServer *>()) {
            QObject::connect(server, &QTcpServer::newConnection, bound.get(), [] { ++g_accepted; });
        }
        return bound;
    }();
    return *handle;
}

qsizetype openConnections(const account::LoopbackListener &server)
{
    return server.findChildren<QTcpSocket *>().size();
}

} // namespace

ZEMBREL_FUZZ_TARGET(loopback_request)
{
    account::LoopbackListener &server = listener();
    server.setRedirectHandler({
        .classify = [](const QUrlQuery &query) { return account::classifyRedirect(query, kState); },
        .report =
            [](account::RedirectOutcome outcome, const QUrlQuery &query) {
                if (outcome == account::RedirectOutcome::Completed) {
                    (void)query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
                }
            },
    });
    const QTcpServer *endpoint = server.findChild<QTcpServer *>();
    fuzz::require(endpoint != nullptr && endpoint->isListening(), "the listener listens");

    const int acceptedBefore = g_accepted;
    QTcpSocket browser;
    browser.connectToHost(endpoint->serverAddress(), endpoint->serverPort());
    fuzz::require(browser.waitForConnected(2000), "the listener takes a connection");
    browser.write(fuzz::bytesOf(data, size));
    browser.flush();
    // The browser leaves; the listener must answer what came and let the connection go.
    browser.disconnectFromHost();

    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (g_accepted > acceptedBefore && openConnections(server) == 0
            && browser.state() == QAbstractSocket::UnconnectedState) {
            return;
        }
    }
    fuzz::require(false, "the listener lets a finished connection go within 5 seconds");
}
