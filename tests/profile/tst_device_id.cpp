/*
 * Checks the rules a device id must meet and the service that finds, adopts or creates one. The
 * rule tests call the free functions directly. The others use DeviceIdFixture, which joins the
 * service to a real encrypted store and a preferences object in a temporary folder. A load prefers
 * a valid id from the secure store, then a usable one from the preferences, and otherwise makes a
 * UUID. The fixture counts loads and can hold or break them, which makes overlapping calls and
 * failures repeatable.
 */
#include "app/core/log_sink.h"
#include "app/profile/device_id_rules.h"
#include "app/profile/device_id_service.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using profile::DeviceIdService;
using storage::PreferencesStore;
using testsupport::await;

using testsupport::LogCapture;

namespace {

// Besides the grouping this fixes the version digit to 4 and the variant digit to 8, 9, a or b,
// and accepts lower case only.
const QRegularExpression
    kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
// Contains a space, which the id rules refuse, so the marker can't be mistaken for a valid id.
const QString kNew = QStringLiteral("<new uuid>");
// Works in both directions: in a before column it means that nothing is written, and in an after
// column it matches what secureId() and preferenceId() return for a missing entry.
const QString kNone = QStringLiteral("<none>");

// The encrypted store and the preferences of one process, and a device id service over them
// whose preferences can be held back to keep a load running.
struct DeviceIdFixture {
    // Must stay the first member. The preferences path is built from it, and as members are
    // destroyed in reverse order the folder outlasts everything that uses it.
    QTemporaryDir dir;
    engine::PluginRegistry registry;
    PreferencesStore preferences{dir.filePath(QStringLiteral("preferences.json")), QJsonObject()};
    // Shared with the lambda in the constructor, which raises it each time the service asks for
    // the preferences. Tests read it as the number of loads begun.
    std::shared_ptr<int> loads = std::make_shared<int>(0);
    std::shared_ptr<engine::SharedCompletion<>> release = std::make_shared<engine::SharedCompletion<>>();
    std::shared_ptr<bool> preferencesBroken = std::make_shared<bool>(false);
    std::unique_ptr<DeviceIdService> service;

    // A given store replaces the plug-in's channel for the service only; store() and secureId()
    // still talk to the plug-in. The caller keeps ownership and must keep the channel alive longer
    // than the fixture.
    explicit DeviceIdFixture(engine::Channel *store = nullptr)
    {
        engine::PluginRegistrar registrar = registry.registrarFor(QStringLiteral("secure_storage"));
        plugins::registerSecureStoragePlugin(registrar, {.directory = dir.filePath(QStringLiteral("secure")),
                                                         .keySource = plugins::StoreKeySource::KeyFile});
        engine::Channel *channel = store ? store : registry.channel(QLatin1String(engine::channels::kSecureStorage));
        // The gate starts open, so loads run straight through unless a test calls holdLoads().
        release->complete();
        // The second lambda is a coroutine and reads its captures through the closure object, so
        // that object has to live until a held load has finished. The prefs capture points into
        // this fixture.
        service =
            std::make_unique<DeviceIdService>([channel] { return storage::SecureStore(channel); },
                                              [prefs = &preferences, loads = loads, gate = release,
                                               broken = preferencesBroken]() -> QCoro::Task<PreferencesStore *> {
                                                  // Counted before the gate and before the failure
                                                  // check, so held and failed loads count too.
                                                  ++*loads;
                                                  co_await gate->wait();
                                                  if (*broken) {
                                                      throw storage::PreferencesError(QStringLiteral("disk full"));
                                                  }
                                                  co_return prefs;
                                              });
    }

    // Assigns into the shared object instead of replacing the pointer, because the lambda holds
    // its own copy of the pointer and would go on waiting on the old gate. Call it before starting
    // the load that is to be held.
    void holdLoads() { *release = engine::SharedCompletion<>(); }
    void releaseLoads() { release->complete(); }

    storage::SecureStore store()
    {
        return storage::SecureStore(registry.channel(QLatin1String(engine::channels::kSecureStorage)));
    }
    // Reads through the plug-in, not through the service, so a cached id can't hide a missing
    // write.
    QString secureId() { return await(store().read(QStringLiteral("install_device_id"))).value_or(kNone); }
    QString preferenceId() const
    {
        return preferences.getString(QLatin1String(storage::keys::kDeviceId)).value_or(kNone);
    }
};

} // namespace

class TestDeviceId final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests and drops log output; the test that checks messages sets up
    // its own LogCapture.
    void initTestCase() { setLogSink(discardingLogSink()); }

    void validIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("uuid") << QStringLiteral("0f8c2a4e-5b7d-4c1e-9a3f-2d6b8e0c1a57") << true;
        QTest::newRow("three letters") << QStringLiteral("abc") << true;
        QTest::newRow("every allowed sign") << QStringLiteral("a.b_c@d-e") << true;
        // 64 is the longest length allowed, and the next row goes one over.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a space") << QStringLiteral("ab c") << false;
        // In Perl-style patterns a dollar sign also matches just before a final line break, so a
        // check built on it alone would let this id through.
        QTest::newRow("a trailing line break") << QStringLiteral("abc\n") << false;
        QTest::newRow("a leading line break") << QStringLiteral("\nabc") << false;
        QTest::newRow("a line break inside") << QStringLiteral("ab\ncd") << false;
        // The same trap at the length limit: 64 good characters followed by a break that such a
        // pattern would not count.
        QTest::newRow("64 characters and a line break") << QString(64, QLatin1Char('a')) + QLatin1Char('\n') << false;
    }

    void validIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(profile::isValidDeviceId(id), valid);
    }

    void legacyIds_data()
    {
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<bool>("adoptable");
        // Each forbidden character becomes one hyphen and runs aren't merged, so the space and #
        // before the 1 give two hyphens.
        QTest::newRow("spaces and #") << "my pc #1 at home"
                                      << "my-pc--1-at-home" << true;
        // Characters past the 64th are cut off, and the shortened id is still adoptable.
        QTest::newRow("100 allowed characters")
            << QString(100, QLatin1Char('a')) << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("unknown + hex") << "unknown0123456789abcdef"
                                       << "unknown0123456789abcdef" << false;
        // Placeholder words are recognised in any letter case, as the Error and FALLBACK rows also
        // show.
        QTest::newRow("UNKNOWN in capitals") << "UNKNOWN-device-1"
                                             << "UNKNOWN-device-1" << false;
        QTest::newRow("error") << "Error_reading_id"
                               << "Error_reading_id" << false;
        QTest::newRow("ios fallback") << "ios_fallback_1234"
                                      << "ios_fallback_1234" << false;
        QTest::newRow("fallback") << "FALLBACK-99999"
                                  << "FALLBACK-99999" << false;
        QTest::newRow("default device") << "default_device_7"
                                        << "default_device_7" << false;
        QTest::newRow("device- and digits") << "device-12345678901234"
                                            << "device-12345678901234" << false;
        // Unlike the placeholder words, the device- form is matched by exact case, so the capital
        // makes this an ordinary id.
        QTest::newRow("Device- with a capital") << "Device-12345678901234"
                                                << "Device-12345678901234" << true;
        // Only digits up to the very end make a placeholder; the final x is enough to keep the id.
        QTest::newRow("device- with more after the digits") << "device-1234x"
                                                            << "device-1234x" << true;
        // Adoption needs at least 8 characters, although the general rules accept an id as short
        // as abc.
        QTest::newRow("7 characters") << "abcdefg"
                                      << "abcdefg" << false;
        QTest::newRow("8 characters") << "abcdefgh"
                                      << "abcdefgh" << true;
        // Letters outside ASCII count as forbidden. The ü becomes a hyphen right after the one
        // already there, hence the pair in the middle.
        QTest::newRow("non-ASCII letters") << "gerät-über-7"
                                           << "ger-t--ber-7" << true;
    }

    void legacyIds()
    {
        QFETCH(QString, legacy);
        QFETCH(QString, sanitized);
        QFETCH(bool, adoptable);
        QCOMPARE(profile::sanitizeDeviceId(legacy), sanitized);
        // Adoptability is judged on the sanitized text, so the two functions have to be called in
        // this order.
        QCOMPARE(profile::isAdoptableLegacyId(profile::sanitizeDeviceId(legacy)), adoptable);
        // Holds for the rows that aren't adoptable as well, which matters because a placeholder
        // can stay in use while the user is signed in.
        QVERIFY(profile::isValidDeviceId(sanitized));
    }

    void newIdsAreVersion4Uuids()
    {
        QSet<QString> ids;
        QSet<QChar> variants;
        for (int i = 0; i < 200; ++i) {
            const QString id = profile::generateDeviceId();
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
            QVERIFY(profile::isValidDeviceId(id));
            ids.insert(id);
            // The groups of 8, 4 and 4 digits with their three hyphens take up indexes 0 to 18, so
            // index 19 is the variant digit.
            variants.insert(id.at(19));
        }
        // Random ids that repeat within 200 would point to a broken generator. Missing one of four
        // equally likely variant digits in 200 draws is so improbable that the check below is
        // stable.
        QCOMPARE(ids.size(), 200);
        // All four variant digits occur: the two fixed bits leave the other two random.
        QCOMPARE(variants.size(), 4);
    }

    void loading_data()
    {
        QTest::addColumn<QString>("secureBefore"); // kNone: absent
        QTest::addColumn<QString>("preferenceBefore");
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("result");      // kNew: a fresh UUID
        QTest::addColumn<QString>("secureAfter"); // kNew: the same fresh UUID
        QTest::addColumn<QString>("preferenceAfter");
        // The stored id only has to be valid, so three characters are enough. It also overwrites a
        // different id in the preferences, which leaves both places equal.
        QTest::newRow("valid stored id wins and is mirrored") << "abc"
                                                              << "something-else" << false << false << "abc"
                                                              << "abc"
                                                              << "abc";
        // An invalid stored id counts as absent, and the adopted legacy id then replaces it in the
        // secure store.
        QTest::newRow("stored id with a space is ignored") << "has space"
                                                           << "legacy-id-12345" << false << false << "legacy-id-12345"
                                                           << "legacy-id-12345"
                                                           << "legacy-id-12345";
        QTest::newRow("nothing anywhere") << kNone << kNone << false << false << kNew << kNew << kNew;
        // The sanitized text is exactly 8 characters long, just enough to be adopted.
        QTest::newRow("legacy id is sanitized and adopted") << kNone << "my pc #1" << false << false << "my-pc--1"
                                                            << "my-pc--1"
                                                            << "my-pc--1";
        // The placeholder is returned but not copied to the secure store. There it would pass as a
        // valid stored id, and later loads would keep it even after signing out.
        QTest::newRow("placeholder kept while signed in")
            << kNone << "unknown0123456789abcdef" << true << false << "unknown0123456789abcdef" << kNone
            << "unknown0123456789abcdef";
        // Differs from the row above only in force, which outweighs the stored token.
        QTest::newRow("placeholder replaced at sign-in")
            << kNone << "unknown0123456789abcdef" << true << true << kNew << kNew << kNew;
        QTest::newRow("placeholder replaced when signed out")
            << kNone << "device-12345678901234" << false << false << kNew << kNew << kNew;
        QTest::newRow("short legacy id replaced") << kNone << "abcdefg" << false << false << kNew << kNew << kNew;
    }

    void loading()
    {
        QFETCH(QString, secureBefore);
        QFETCH(QString, preferenceBefore);
        QFETCH(bool, tokenStored);
        QFETCH(bool, force);
        QFETCH(QString, result);
        QFETCH(QString, secureAfter);
        QFETCH(QString, preferenceAfter);
        DeviceIdFixture fixture;
        if (secureBefore != kNone) {
            await(fixture.store().write(QStringLiteral("install_device_id"), secureBefore));
        }
        if (preferenceBefore != kNone) {
            await(fixture.preferences.setString(QLatin1String(storage::keys::kDeviceId), preferenceBefore));
        }
        // Only the presence of a token matters to these rows, so any text will do.
        if (tokenStored) {
            await(fixture.store().write(QStringLiteral("access_token"), QStringLiteral("tok")));
        }

        const QString id = await(fixture.service->loadOrCreateDeviceId(force));
        // A fresh id can't be known in advance, so it is checked by its form and by finding the
        // same id in both places. The two after columns aren't consulted in this branch.
        if (result == kNew) {
            QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
            QCOMPARE(fixture.secureId(), id);
            QCOMPARE(fixture.preferenceId(), id);
        } else {
            QCOMPARE(id, result);
            QCOMPARE(fixture.secureId(), secureAfter);
            QCOMPARE(fixture.preferenceId(), preferenceAfter);
        }
    }

    void oneLoadServesEveryoneWhoAsksMeanwhile()
    {
        DeviceIdFixture fixture;
        fixture.holdLoads();
        // The task runs at once up to the closed gate, so the second call is made while this load
        // is still unfinished.
        QCoro::Task<QString> first = fixture.service->getDeviceId();
        QCoro::Task<QString> second = fixture.service->getDeviceId();
        // Two calls but one load: the second joined the first instead of opening the preferences
        // again.
        QCOMPARE(*fixture.loads, 1);
        fixture.releaseLoads();
        const QString id = await(std::move(first));
        QCOMPARE(await(std::move(second)), id);
        // Afterwards the cached id answers without loading, every time.
        QCOMPARE(await(fixture.service->getDeviceId()), id);
        QCOMPARE(await(fixture.service->getDeviceId()), id);
        QCOMPARE(*fixture.loads, 1);
    }

    void refreshWaitsForTheRunningLoadAndLoadsAgain()
    {
        DeviceIdFixture fixture;
        // A placeholder together with a token makes the two loads differ: the ordinary one keeps
        // the id, and the forced one replaces it.
        await(
            fixture.preferences.setString(QLatin1String(storage::keys::kDeviceId), QStringLiteral("unknown-legacy-1")));
        await(fixture.store().write(QStringLiteral("access_token"), QStringLiteral("tok")));
        fixture.holdLoads();
        QCoro::Task<QString> signedIn = fixture.service->getDeviceId();
        QCoro::Task<QString> refreshed = fixture.service->refreshDeviceId();
        QCOMPARE(*fixture.loads, 1); // the refresh waits; it does not load beside the running load
        // The gate stays open once released, so the refresh's own load passes without a second
        // release.
        fixture.releaseLoads();

        // The earlier caller still gets the result of its own load, not the id that the refresh
        // creates afterwards.
        QCOMPARE(await(std::move(signedIn)), QStringLiteral("unknown-legacy-1"));
        const QString fresh = await(std::move(refreshed));
        QVERIFY2(kUuidV4.match(fresh).hasMatch(), qPrintable(fresh));
        QCOMPARE(*fixture.loads, 2);
        // The refreshed id must also have replaced the cached one, or later callers would go back
        // to the placeholder.
        QCOMPARE(await(fixture.service->getDeviceId()), fresh);
    }

    void aFailedLoadReachesItsCallersAndTheNextCallTriesAgain()
    {
        DeviceIdFixture fixture;
        *fixture.preferencesBroken = true;
        // The error has to reach the caller and must not be remembered, or the next call would
        // fail without trying.
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError, await(fixture.service->getDeviceId()));
        *fixture.preferencesBroken = false;
        QVERIFY(kUuidV4.match(await(fixture.service->getDeviceId())).hasMatch());
        // One failed and one successful load. A count of 1 would mean that the second call never
        // reached the preferences.
        QCOMPARE(*fixture.loads, 2);
    }

    void aFailingSecureStoreStillYieldsAnId()
    {
        // Declared before the fixture so that it is destroyed after the service that points to it.
        engine::Channel broken(QStringLiteral("secure_storage"));
        broken.setHandler([](QString, QVariantMap) -> QCoro::Task<QVariant> {
            throw engine::ChannelError(QStringLiteral("keyring locked"));
            // Never reached, but its presence makes the lambda a coroutine. The exception is
            // therefore delivered when the task is awaited, instead of leaving the call itself.
            co_return QVariant();
        });
        LogCapture log;
        DeviceIdFixture fixture(&broken);
        const QString id = await(fixture.service->getDeviceId());
        QVERIFY(kUuidV4.match(id).hasMatch());
        QCOMPARE(fixture.preferenceId(), id);
        // Exactly these two lines in this order: a failed read doesn't stop the service from
        // trying to write, and neither failure keeps the id from the caller.
        QCOMPARE(log.lines(), (QStringList{QStringLiteral("DeviceIdService: secure read failed: keyring locked"),
                                           QStringLiteral("DeviceIdService: secure write failed: keyring locked")}));
        // A store that can't be read counts as holding no token, and the error isn't passed on.
        QVERIFY(!await(fixture.service->hasStoredAccessToken()));
    }
};

// Awaiting the service needs an application object for its event loop, but no display.
QTEST_GUILESS_MAIN(TestDeviceId)
#include "tst_device_id.moc"
