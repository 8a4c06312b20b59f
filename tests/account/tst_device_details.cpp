/*
 * Checks how AuthService describes the computer it runs on and how it learns its public address.
 * AuthFixture joins a service to the device-information plug-in, or to a channel the test passes
 * in, and to a local backend that plays the echo. One test feeds fixed facts straight to
 * DeviceDetails; the others ask the service and look at its result, the log lines and the requests
 * the backend received. The device record is reused with a fresh id, and an address is kept once
 * found, while a failed lookup is tried again.
 */
#include "app/account/auth_service.h"
#include "app/core/log_sink.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/device_info_plugin.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QSysInfo>
#include <QtTest>

using account::AuthService;
using devbackend::CannedResponse;
using profile::ComputerFacts;
using profile::DeviceDetails;
using namespace std::chrono_literals;
using testsupport::await;

using testsupport::LogCapture;

namespace {

// An AuthService over the real device-information plug-in, a device id the test sets, and the
// local backend's public-IP echo.
struct AuthFixture {
    // Members are destroyed in reverse order, so the service goes first, while the registry that
    // supplies its channel and the backend still exist.
    engine::PluginRegistry registry;
    testsupport::BackendFixture backend;
    // Shared with the callbacks given to the service, so a test can change the id after the
    // service is built and the next call sees the new value.
    std::shared_ptr<QString> deviceId = std::make_shared<QString>(QStringLiteral("dev-1"));
    std::unique_ptr<AuthService> service;

    // A channel passed in replaces the plug-in's own and is kept as a plain pointer, so it has to
    // outlive the fixture.
    explicit AuthFixture(std::chrono::milliseconds ipLimit = 5s, engine::Channel *deviceInfo = nullptr)
    {
        engine::PluginRegistrar registrar = registry.registrarFor(QStringLiteral("device_info"));
        plugins::registerDeviceInfoPlugin(registrar);
        engine::Channel *channel =
            deviceInfo ? deviceInfo : registry.channel(QLatin1String(engine::channels::kDeviceInfo));
        service = std::make_unique<AuthService>(AuthService::Environment{
            .deviceInfo = [channel] { return channel; },
            .deviceId = [id = deviceId]() -> QCoro::Task<QString> { co_return *id; },
            .refreshDeviceId = [id = deviceId]() -> QCoro::Task<QString> { co_return *id; },
            .authorizeWithGoogle = nullptr,
            .publicIpEchoUrl = [url = backend.url(QStringLiteral("/ip"))] { return url; },
            .publicIpLimit = ipLimit,
        });
    }
};

// Gives a marker for a missing key, so a failed comparison tells an absent field from an empty
// one.
QString valueOf(const DeviceDetails &details, const QString &key)
{
    for (const auto &[name, value] : details.entries()) {
        if (name == key) {
            return value;
        }
    }
    return QStringLiteral("<absent>");
}

} // namespace

class TestDeviceDetails final : public QObject {
    Q_OBJECT

private slots:
    // Keeps log output out of the results; the tests that check log lines create a LogCapture of
    // their own.
    void initTestCase() { setLogSink(discardingLogSink()); }

    // The build number decides between Windows 10 and 11, with the border at 22000. Build 22631
    // turns "Windows 10 Pro" into "Windows 11 Pro", while 21999 leaves the name as it is. An empty
    // name stays empty even at 22000.
    void windowsFactsBecomeTheRecord_data()
    {
        QTest::addColumn<QString>("productName");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("model");
        QTest::newRow("Windows 10") << "Windows 10 Pro" << 19045 << "Windows 10 Pro";
        QTest::newRow("Windows 11 reported as 10") << "Windows 10 Pro" << 22631 << "Windows 11 Pro";
        QTest::newRow("last Windows 10 build") << "Windows 10 Home" << 21999 << "Windows 10 Home";
        QTest::newRow("no product name") << "" << 22000 << "";
    }

    void windowsFactsBecomeTheRecord()
    {
        QFETCH(QString, productName);
        QFETCH(int, build);
        QFETCH(QString, model);
        const ComputerFacts facts{.computerName = QStringLiteral("DESKTOP-7"),
                                  .productName = productName,
                                  .buildNumber = build,
                                  .osName = QStringLiteral("Windows"),
                                  .osVersion = QStringLiteral("23H2"),
                                  .platform = QStringLiteral("windows")};
        const DeviceDetails details = DeviceDetails::fromFacts(facts, QStringLiteral("dev-1"), QStringLiteral("1.2.7"));
        // Compares the whole list, so the order of the fields counts as well as their values. The
        // os field joins name and version into "Windows 23H2", and the fingerprint is the device
        // id.
        QCOMPARE(details.entries(),
                 (QList<std::pair<QString, QString>>{{QStringLiteral("device_name"), QStringLiteral("DESKTOP-7")},
                                                     {QStringLiteral("device_model"), model},
                                                     {QStringLiteral("platform"), QStringLiteral("windows")},
                                                     {QStringLiteral("os"), QStringLiteral("Windows 23H2")},
                                                     {QStringLiteral("device_type"), QStringLiteral("desktop")},
                                                     {QStringLiteral("device_fingerprint"), QStringLiteral("dev-1")},
                                                     {QStringLiteral("app_version"), QStringLiteral("1.2.7")}}));
        const QJsonObject json = details.toJson();
        // The size check catches an extra key, which a look at single values would miss.
        QCOMPARE(json.size(), 7);
        QCOMPARE(json.value(QStringLiteral("device_model")).toString(), model);
    }

    void thisComputerIsDescribedTruthfully()
    {
        AuthFixture fixture;
        const DeviceDetails details = await(fixture.service->getDeviceDetails());
        QCOMPARE(details.deviceName, QSysInfo::machineHostName());
        QCOMPARE(details.deviceType, QStringLiteral("desktop"));
        QCOMPARE(details.appVersion, QStringLiteral("1.2.7"));
        QCOMPARE(details.deviceFingerprint, QStringLiteral("dev-1"));
#ifdef _WIN32
        QCOMPARE(details.platform, QStringLiteral("windows"));
        // The version differs from machine to machine, so just the start is checked.
        QVERIFY(details.os.startsWith(QStringLiteral("Windows ")));
#else
        QCOMPARE(details.platform, QSysInfo::kernelType());
        QCOMPARE(details.deviceModel, QSysInfo::prettyProductName());
        QVERIFY2(!details.os.contains(QStringLiteral("Windows")) && details.os.contains(QSysInfo::kernelVersion()),
                 qPrintable(details.os));
#endif
        // Later calls reuse the record but always carry the current device id.
        *fixture.deviceId = QStringLiteral("dev-2");
        // A copy with nothing but the fingerprint changed: equality shows that the new id arrived
        // and that the other fields stayed the same.
        DeviceDetails expected = details;
        expected.deviceFingerprint = QStringLiteral("dev-2");
        QCOMPARE(await(fixture.service->getDeviceDetails()), expected);
    }

    void unreadableFactsGiveTheUnknownRecord()
    {
        // Declared before the fixture, so it is still there while the service holds a pointer to
        // it.
        engine::Channel broken(QStringLiteral("device_info"));
        broken.setUnavailable(QStringLiteral("no registry"));
        LogCapture log;
        AuthFixture fixture(5s, &broken);
        const DeviceDetails details = await(fixture.service->getDeviceDetails());
        // The fallback record still carries the real device id and app version; what could not be
        // read is replaced by texts such as "Unknown OS".
        QCOMPARE(details, DeviceDetails::unknown(QStringLiteral("dev-1"), QStringLiteral("1.2.7")));
        QCOMPARE(valueOf(details, QStringLiteral("os")), QStringLiteral("Unknown OS"));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().constFirst().startsWith(QStringLiteral("Error getting device details: ")));
    }

    void theLoginAddressComesFromTheEcho()
    {
        AuthFixture fixture;
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("127.0.0.1"));
        const auto requests = fixture.backend.server().requests("GET", "/ip");
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].header("User-Agent").value_or(""), std::string("Mozilla/5.0"));
        // The echo is asked without the app's own headers, so neither the session nor the app
        // version goes out with the lookup.
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QVERIFY(!requests[0].hasHeader("X-App-Version"));
        // Kept for the rest of the run.
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("127.0.0.1"));
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("127.0.0.1"));
        // Three calls and one request: the second and third were answered from the kept address.
        QCOMPARE(fixture.backend.server().requests("GET", "/ip").size(), std::size_t(1));
    }

    void theAddressIsSentWithoutItsLineBreak()
    {
        AuthFixture fixture;
        fixture.backend.server().queue("GET", "/ip", CannedResponse::text(200, "203.0.113.7\r\n"));
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("203.0.113.7"));
    }

    // An error status is refused even though its body holds an address, and an answer of blanks is
    // empty once trimmed. The slow row waits 2000 ms against the fixture's 300 ms limit; of the
    // three, it alone writes a log line.
    void withoutAnAddressItIsNullAndAskedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("logged");
        QTest::newRow("error status") << 503 << "203.0.113.7" << 0 << false;
        QTest::newRow("blank answer") << 200 << " \n" << 0 << false;
        QTest::newRow("too slow") << 200 << "203.0.113.7" << 2000 << true;
    }

    void withoutAnAddressItIsNullAndAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delayMs);
        QFETCH(bool, logged);
        LogCapture log;
        AuthFixture fixture(300ms);
        CannedResponse answer = CannedResponse::text(status, body.toStdString());
        answer.delay = std::chrono::milliseconds(delayMs);
        fixture.backend.server().queue("GET", "/ip", answer);
        // The result is the text "null", the same text the login request then carries as its
        // address.
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("null"));
        QCOMPARE(log.lines().size(), logged ? 1 : 0);
        if (logged) {
            QVERIFY(log.lines().constFirst().startsWith(QStringLiteral("Error getting public IP address: ")));
        }
        // A failure is not kept. The queued answer is used up, so the second call asks again and
        // gets the backend's own reply.
        QCOMPARE(await(fixture.service->getLoginIpAddress()), QStringLiteral("127.0.0.1"));
    }

    void anUnreachableEchoGivesNull()
    {
        LogCapture log;
        std::unique_ptr<AuthFixture> fixture = std::make_unique<AuthFixture>();
        // Stopped after the service was built, so the service still has a complete URL but nobody
        // answers there. Like the timeout, and unlike an error status, this is logged once.
        fixture->backend.server().stop();
        QCOMPARE(await(fixture->service->getLoginIpAddress()), QStringLiteral("null"));
        QCOMPARE(log.lines().size(), 1);
    }
};

// The guiless form runs the tests with a QCoreApplication, which is enough here because nothing in
// them needs a window or a display.
QTEST_GUILESS_MAIN(TestDeviceDetails)
#include "tst_device_details.moc"
