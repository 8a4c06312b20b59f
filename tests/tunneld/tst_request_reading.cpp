// The helper's reading of request lines and of the values in a request.
#include "tunneld/request_reading.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

namespace p = tunneld::protocol;

// -1: the helper refuses the value.
int secondsOrRefusal(const QJsonValue &value)
{
    // The smallest accepted value is 1, so -1 cannot be mistaken for a real result. An exception
    // other than TunnelError is not caught here and fails the test.
    try {
        return tunneld::signInSecondsOf(value);
    } catch (const tunneld::TunnelError &) {
        return -1;
    }
}

} // namespace

// Covers three steps of reading a request: cutting the received bytes into lines, reading the
// sign-in seconds, and reading the addresses a start lets through. The two value tables set
// accepted values beside refused ones that are just past a limit or of the wrong type, with -1
// standing for a refusal.
class RequestReadingTest final : public QObject {
    Q_OBJECT

private slots:
    void takesCompleteLines_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<bool>("overlong");

        QTest::newRow("two lines and half of one")
            << QByteArray("{\"id\":1}\n{\"id\":2}\n{\"id\"") << QList<QByteArray>{"{\"id\":1}", "{\"id\":2}"}
            << QByteArray("{\"id\"") << false;
        QTest::newRow("empty line") << QByteArray("\n") << QList<QByteArray>{""} << QByteArray() << false;
        const QByteArray longLine(p::kMaxLineBytes, 'x');
        // A line of exactly kMaxLineBytes is already too long, even though its newline has
        // arrived. Reading stops there: the short line behind it is not taken and the whole buffer
        // stays.
        QTest::newRow("a line at the limit is never taken") << longLine + "\n{}\n"
                                                            << QList<QByteArray>{} << longLine + "\n{}\n"
                                                            << true;
        // The complete line before the overlong rest is still handed over, so a caller can get
        // lines and overlong together.
        QTest::newRow("the rest reaching the limit")
            << QByteArray("{}\n") + longLine << QList<QByteArray>{"{}"} << longLine << true;
    }

    void takesCompleteLines()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, left);
        QFETCH(bool, overlong);
        // The call also removes the taken lines and their newlines from buffer, which is why
        // buffer is compared with left afterwards.
        const tunneld::RequestLines taken = tunneld::takeRequestLines(buffer);
        QCOMPARE(taken.lines, lines);
        QCOMPARE(buffer, left);
        QCOMPARE(taken.overlong, overlong);
    }

    void readsSignInSeconds_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("seconds");

        QTest::newRow("one") << QJsonValue(1) << 1;
        QTest::newRow("the most") << QJsonValue(p::kMaxSignInSeconds) << p::kMaxSignInSeconds;
        QTest::newRow("zero") << QJsonValue(0) << -1;
        QTest::newRow("one too many") << QJsonValue(p::kMaxSignInSeconds + 1) << -1;
        QTest::newRow("a fraction") << QJsonValue(2.5) << -1;
        QTest::newRow("text") << QJsonValue(QStringLiteral("5")) << -1;
        // The seconds must be present, unlike the allowed addresses below, where absence means an
        // empty list.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << -1;
        // The whole-number check must never convert a number beyond int: that is undefined.
        QTest::newRow("beyond int") << QJsonValue(1e300) << -1;
        QTest::newRow("far below int") << QJsonValue(-1e300) << -1;
    }

    void readsSignInSeconds()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, seconds);
        QCOMPARE(secondsOrRefusal(value), seconds);
    }

    void readsTheAddressesAStartLetsThrough_data()
    {
        QTest::addColumn<QJsonValue>("addresses");
        QTest::addColumn<int>("kept"); // -1: the start is refused

        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("IPv4 and IPv6") << QJsonValue(QJsonArray{"198.51.100.1", "2001:db8::1"}) << 2;
        QTest::newRow("a name") << QJsonValue(QJsonArray{"backend.example"}) << -1;
        QTest::newRow("a zone") << QJsonValue(QJsonArray{"fe80::1%eth0"}) << -1;
        QTest::newRow("not a list") << QJsonValue(QStringLiteral("198.51.100.1")) << -1;
        QJsonArray tooMany;
        // The loop includes the limit itself, so the list ends up with kMaxAllowedAddresses + 1
        // entries.
        for (int i = 0; i <= p::kMaxAllowedAddresses; ++i) {
            tooMany.append(QStringLiteral("198.51.100.%1").arg(i + 1));
        }
        QTest::newRow("one too many") << QJsonValue(tooMany) << -1;
    }

    void readsTheAddressesAStartLetsThrough()
    {
        QFETCH(QJsonValue, addresses);
        QFETCH(int, kept);
        QJsonObject request{{QLatin1String(p::kOp), QLatin1String(p::kOpStart)}};
        if (!addresses.isUndefined()) {
            request.insert(QLatin1String(p::kAllowedAddresses), addresses);
        }
        try {
            // A start that should have been refused fails here, since a size never equals -1; a
            // refusal that should not have happened fails in the handler, where kept is then 0 or
            // more.
            QCOMPARE(tunneld::startRequestOf(request).allowedAddresses.size(), kept);
        } catch (const tunneld::TunnelError &) {
            QCOMPARE(-1, kept);
        }
    }
};

QTEST_GUILESS_MAIN(RequestReadingTest)
#include "tst_request_reading.moc"
