/*
 * Checks the device list at two levels: small JSON records put through the profile functions, and
 * an AccountDevices card working against a test environment. The table tests parse their JSON text
 * with object() or value() and compare plain results, with names() flattening a whole list into
 * strings. The card tests build a new environment in m_env, which cleanup() drops after each test,
 * while the temporary profile directory lasts for the whole run. The removal test depends on
 * order: it signs in, loads the list, and then removes a row taken from that loaded list.
 */
#include "app/account/account_devices.h"
#include "app/account/auth_controller.h"
#include "app/account/auth_service.h"
#include "app/backend/backend_errors.h"
#include "app/profile/device_records.h"
#include "devbackend/account_data.h"
#include "support/app_test_env.h"

#include <QJsonDocument>
#include <QTest>

using testsupport::await;

namespace {

QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }
// QJsonDocument holds an array or an object at its top level, so a bare value is wrapped first:
// true is parsed as [true] and its first element is returned.
QJsonValue value(const char *json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first(); }

// Reduces each device to its name, with a star when is_current is set, so that order, merging and
// the flag are compared in one go. toBool() yields false for anything but a JSON boolean, so a
// text flag gives no star.
QStringList names(const QJsonArray &devices)
{
    QStringList result;
    for (const QJsonValue &device : devices) {
        result.append(
            device.toObject().value(QStringLiteral("device_name")).toString()
            + (device.toObject().value(QStringLiteral("is_current")).toBool() ? QStringLiteral("*") : QString()));
    }
    return result;
}

} // namespace

// The account's devices: the list's normalisation, the two requests against the local backend
// and the card's load and remove flow.
class DevicesTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_profile.isValid()); }
    // Runs after each test, including one that left early on a failed check. Tests that build no
    // environment leave m_env null, and resetting it then does nothing.
    void cleanup() { m_env.reset(); }

    void readsFlagsAndFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("truthy");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        // Among these numbers only 1 counts as set; being non-zero is not enough.
        QTest::newRow("2") << QByteArray("2") << false;
        // Text is compared without regard to case or surrounding spaces.
        QTest::newRow("text Yes") << QByteArray("\" Yes \"") << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << true;
        QTest::newRow("text no") << QByteArray("\"no\"") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    void readsFlagsAndFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, truthy);
        QCOMPARE(profile::isTruthy(value(json.constData())), truthy);
    }

    void firstNonEmptyFieldSkipsBlanksAndNull()
    {
        const QJsonObject record = object(R"({"device_name":"  ","name":"null","model":" Pixel "})");
        // Both candidates count as missing, the first being only spaces and the second the text
        // "null", so the fallback is returned.
        QCOMPARE(profile::firstNonEmptyField(record, {QStringLiteral("device_name"), QStringLiteral("name")},
                                             QStringLiteral("Unknown Device")),
                 QStringLiteral("Unknown Device"));
        // Keys are tried in the given order, and the value found is trimmed: "null" is passed over
        // and " Pixel " becomes "Pixel".
        QCOMPARE(profile::firstNonEmptyField(record, {QStringLiteral("name"), QStringLiteral("model")}, QString()),
                 QStringLiteral("Pixel"));
    }

    void readsDeviceIds_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<qint64>("id");
        QTest::newRow("number") << QByteArray(R"({"id":12})") << qint64(12);
        QTest::newRow("text number") << QByteArray(R"({"id":"34"})") << qint64(34);
        QTest::newRow("device id fallback") << QByteArray(R"({"device_id":"56"})") << qint64(56);
        QTest::newRow("letters") << QByteArray(R"({"id":"abc"})") << qint64(-1);
        // The fallback to device_id depends on id being absent, not on its being unreadable: "x"
        // ends the search although "7" would parse.
        QTest::newRow("id present but letters wins over device id")
            << QByteArray(R"({"id":"x","device_id":"7"})") << qint64(-1);
    }

    void readsDeviceIds()
    {
        QFETCH(QByteArray, record);
        QFETCH(qint64, id);
        // A record without a usable id gives an empty optional, which the table writes as -1.
        QCOMPARE(profile::deviceIdOf(object(record.constData())).value_or(-1), id);
    }

    void normalisesTheList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("localId");
        QTest::addColumn<QStringList>("expected");
        // QTest stores a plain character literal as a QString, so "" fits the localId column.
        QTest::newRow("bare list") << QByteArray(
            R"([{"id":1,"device_name":"A","device_id":"a"},{"id":2,"device_name":"B","device_id":"b"}])")
                                   << "" << QStringList{"A", "B"};
        QTest::newRow("data member") << QByteArray(
            R"({"data":[{"id":1,"device_name":"A","device_id":"a"}],"active_devices":[]})")
                                     << "" << QStringList{"A"};
        // Ids 1 and 2 share fingerprint "f" and merge into one row. The current one, id 2,
        // supplies the data but takes the place of the first, so "New*" comes before "Other".
        QTest::newRow("shared fingerprint, second current") << QByteArray(
            R"({"current_device_id":2,"devices":[{"id":1,"device_name":"Old","device_fingerprint":"f"},)"
            R"({"id":3,"device_name":"Other","device_id":"o"},{"id":2,"device_name":"New","device_fingerprint":"f"}]})")
                                                            << "" << QStringList{"New*", "Other"};
        // Without any device ids, the name and platform identify the device, and the first
        // spelling is kept.
        QTest::newRow("names differing in case and a trailing space collapse") << QByteArray(
            R"([{"id":1,"device_name":"Laptop","platform":"windows"},{"id":2,"device_name":"laptop ","platform":"Windows"}])")
                                                                               << "" << QStringList{"Laptop"};
        QTest::newRow("unknown devices with different models stay")
            << QByteArray(R"([{"id":1,"device_name":"Unknown Device","device_model":"X","platform":"android"},)"
                          R"({"id":2,"device_name":"Unknown Device","device_model":"Y","platform":"android"}])")
            << "" << QStringList{"Unknown Device", "Unknown Device"};
        // The backend names no current device here, so the star comes from matching localId with
        // device_id. The current device keeps its place in the list and is not moved to the front.
        QTest::newRow("this computer found by its install id") << QByteArray(
            R"({"devices":[{"id":1,"device_name":"Phone","device_id":"p"},{"id":2,"device_name":"PC","device_id":"mine"}]})")
                                                               << "mine" << QStringList{"Phone", "PC*"};
        // Normalising is stricter than isCurrentDevice(), which accepts the same "Yes" in
        // theCardCountsTextFlagsAsCurrent().
        QTest::newRow("text true is not the backend's flag")
            << QByteArray(R"([{"id":1,"device_name":"A","device_id":"a","is_current_device":"Yes"}])") << ""
            << QStringList{"A"};
        // An object where a list is expected gives an empty result, not a list of one.
        QTest::newRow("not a list") << QByteArray(R"({"devices":{"id":1}})") << "" << QStringList{};
    }

    void normalisesTheList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, localId);
        QFETCH(QStringList, expected);
        const QJsonValue decoded = value(body.constData());
        QCOMPARE(names(profile::normaliseDevices(decoded, localId, QStringLiteral("unknown_fingerprint"))), expected);
    }

    void theCardCountsTextFlagsAsCurrent()
    {
        const QJsonObject record = object(R"({"is_current_device":"Yes"})");
        QVERIFY(profile::isCurrentDevice(record, QString(), QString()));
        // The placeholder fingerprint is equal on both sides and still does not match; otherwise
        // all devices without a real fingerprint would pass for this computer.
        QVERIFY(!profile::isCurrentDevice(object(R"({"device_fingerprint":"unknown_fingerprint"})"),
                                          QStringLiteral("unknown_fingerprint"), QString()));
        QVERIFY(profile::isCurrentDevice(object(R"({"device_id":"me"})"), QString(), QStringLiteral("me")));
    }

    void theCardLoadsAndRemovesAgainstTheBackend()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        signIn();
        QList<account::AccountDevices::Notice> notices;
        auto dependencies = account::AccountDevices::graphDependencies(m_env->graph());
        // Replaced before the card is built from the dependencies. The list is captured by
        // reference, and being declared before the card it also outlives it.
        dependencies.showNotice = [&notices](account::AccountDevices::Notice notice) { notices.append(notice); };
        account::AccountDevices card(dependencies);

        await(card.loadDevices());
        QVERIFY2(!card.error(), qPrintable(card.errorText()));
        QCOMPARE(card.devices().size(), 2);
        // Display order puts the current device first, which leaves the phone as the last of the
        // two rows.
        const QJsonArray rows = card.sortedForDisplay();
        QVERIFY(profile::isCurrentDevice(rows.first().toObject(), card.localFingerprint(), card.localDeviceId()));
        const QJsonObject phone = rows.last().toObject();
        QCOMPARE(phone.value(QStringLiteral("device_name")).toString(), QStringLiteral("Pixel 8"));

        await(card.removeDevice(phone));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().title, QStringLiteral("Device removed"));
        QCOMPARE(notices.first().message, QStringLiteral("Pixel 8 has been logged out."));
        QCOMPARE(card.devices().size(), 1);
        QVERIFY(!card.isLoading());

        // The backend's refusals reach the notice with their own words or the fixed texts.
        m_env->server().queue("DELETE", "/api/devices/1/remove",
                              devbackend::CannedResponse::json(200, R"({"status":false,"message":"Not yours"})"));
        // Queued replies for one path are used in order: the first removal gets the 200 with
        // status false, the second the 500 with no text of its own.
        m_env->server().queue("DELETE", "/api/devices/1/remove", devbackend::CannedResponse{.status = 500});
        await(card.removeDevice(object(R"({"id":1})")));
        // The text "1" resolves to the same path as the number 1, so it takes the second queued
        // reply. "abc" yields no id and needs no reply.
        await(card.removeDevice(object(R"({"id":"1"})")));
        await(card.removeDevice(object(R"({"id":"abc"})")));
        // One notice from the successful removal plus three from the refusals.
        QCOMPARE(notices.size(), 4);
        QCOMPARE(notices.at(1).message, QStringLiteral("Not yours"));
        QCOMPARE(notices.at(2).message, QStringLiteral("Failed to remove device (HTTP 500)"));
        QCOMPARE(notices.at(3).message, QStringLiteral("This device has no valid ID."));
        QCOMPARE(notices.at(3).title, QStringLiteral("Unable to remove device"));
    }

    void theCardWithoutATokenShowsAnError()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        // The profile directory is shared between tests, so the tokens are deleted explicitly and
        // the result does not depend on which test ran before.
        await(m_env->secureStorage().deleteTokens());
        account::AccountDevices card(account::AccountDevices::graphDependencies(m_env->graph()));
        await(card.loadDevices());
        QCOMPARE(card.error(), QStringLiteral("No token found"));
        QVERIFY(!card.isLoading());
    }

private:
    void signIn()
    {
        account::AuthController &auth = account::authProvider(m_env->graph());
        // The length is passed with the pointer, so the conversion does not rely on a terminating
        // zero.
        await(auth.login(QString::fromLatin1(devbackend::kDemoEmail.data(), devbackend::kDemoEmail.size()),
                         QString::fromLatin1(devbackend::kDemoPassword.data(), devbackend::kDemoPassword.size())));
        QVERIFY2(auth.state().isAuthenticated, qPrintable(auth.state().toString()));
    }

    // Declared before m_env, so the directory is removed after the environment that uses it is
    // gone.
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
};

QTEST_MAIN(DevicesTest)
#include "tst_devices.moc"
