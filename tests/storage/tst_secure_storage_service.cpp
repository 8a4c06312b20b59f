/*
 * Checks the service that keeps the sign-in tokens in an encrypted store and clears up what older
 * versions left in the preferences. Its calls pass through a SecureStore and a plugin channel to a
 * real store in a temporary folder, or to a handler that fails each time. The migration tests fill
 * the preferences and the secure store, run the migration and then compare both sides, including
 * the flag that marks it as done. The service does not pass storage failures on to its callers but
 * logs them, so the failure tests capture the log, both to see the failure and to search it for
 * secrets.
 */
#include "app/core/log_sink.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using storage::PreferencesStore;
using storage::SecureStorageService;
using testsupport::await;
namespace keys = storage::keys;

using testsupport::LogCapture;

namespace {

using Entries = QMap<QString, QString>;

// A secure store over a temporary folder and a preferences store beside it, as one process has.
struct StorageFixture {
    // Declared first and so destroyed last: the secure store and the preferences both keep their
    // files in this folder.
    QTemporaryDir dir;
    engine::PluginRegistry registry;
    std::unique_ptr<PreferencesStore> preferences =
        std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("preferences.json")), QJsonObject());

    StorageFixture()
    {
        engine::PluginRegistrar registrar = registry.registrarFor(QStringLiteral("secure_storage"));
        plugins::registerSecureStoragePlugin(registrar, {.directory = dir.filePath(QStringLiteral("secure")),
                                                         .keySource = plugins::StoreKeySource::KeyFile});
    }

    // Builds a new service on each call, over the same channel. Whatever one call leaves for the
    // next must therefore be in the store and not in the service object. The cast relies on the
    // fixture not being declared const.
    SecureStorageService service() const
    {
        return SecureStorageService(storage::SecureStore(
            const_cast<engine::PluginRegistry &>(registry).channel(QLatin1String(engine::channels::kSecureStorage))));
    }
    // Returns the whole content, so a comparison also catches entries that should not be there.
    Entries secureEntries() const { return await(service().store().readAll()); }
    // Writes to the store directly, because the service's own writes only log a failure and carry
    // on, which would hide a broken setup.
    void seedSecure(const Entries &entries) const
    {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            await(service().store().write(it.key(), it.value()));
        }
    }
    void seedText(const char *key, const QString &value) const
    {
        await(preferences->setString(QLatin1String(key), value));
    }
    // Hands out a plain pointer, so the fixture must outlive the migration that uses it.
    SecureStorageService::OpenPreferences opener() const
    {
        return [store = preferences.get()]() -> QCoro::Task<PreferencesStore *> { co_return store; };
    }
    // Runs on a new service each time, like another start of the application.
    void migrate() const { await(service().migrateSecureStorage(opener())); }

    // Secrets older versions left in the preferences that are never moved into the store, and a
    // cached user record that still carries one.
    void seedUnmovableSecrets() const
    {
        seedText(keys::kLegacyRefreshToken, QStringLiteral("refresh-secret"));
        seedText(keys::kLegacyPassword, QStringLiteral("password-secret"));
        seedText(keys::kLegacyWireguardConfig, QStringLiteral("[Interface]\nPrivateKey = key-secret"));
        // Only the token may go from this record. The name is there to show that the rest of it
        // survives.
        seedText(keys::kUserData, QStringLiteral(R"({"name":"Ann","token":"token-secret"})"));
    }
    // What of those is still in the preferences file, as it is on disk.
    QStringList unmovableSecretsLeft() const
    {
        // Reads the raw bytes instead of asking the store, so a secret dropped from memory but
        // still in the file is found.
        QFile file(preferences->filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file must not look like one without secrets: the marker makes the list
            // differ from the empty one the tests expect.
            return {QStringLiteral("<the preferences file cannot be read>")};
        }
        const QByteArray text = file.readAll();
        QStringList left;
        for (const char *secret : {"refresh-secret", "password-secret", "key-secret", "token-secret"}) {
            if (text.contains(secret)) {
                left.append(QLatin1String(secret));
            }
        }
        // Deleting the whole user record would also remove its token, so the loss of the name is
        // reported like a leftover.
        if (!text.contains("Ann")) {
            left.append(QStringLiteral("<the user record is gone>"));
        }
        return left;
    }
};

// A store that fails every call with a text that carries secrets, as a broken facility might.
class FailingStore final {
public:
    FailingStore()
    {
        m_channel.setHandler([](QString, QVariantMap) -> QCoro::Task<QVariant> {
            throw engine::ChannelError(
                QStringLiteral("store broke on {\"access_token\":\"tok-secret\"} with Bearer tok-secret"));
            // Never reached, but it makes the lambda a coroutine, so the exception travels inside
            // the returned task. Without it the throw would leave the handler before any task
            // existed.
            co_return QVariant();
        });
    }
    // The service refers to this object's channel, so the FailingStore must outlive it.
    SecureStorageService service() { return SecureStorageService(storage::SecureStore(&m_channel)); }

private:
    engine::Channel m_channel{QStringLiteral("secure_storage")};
};

// Makes a missing value readable in failure messages and keeps it apart from an empty string,
// which is returned as it is.
QString opt(const std::optional<QString> &value) { return value.value_or(QStringLiteral("<nothing>")); }

} // namespace

class TestSecureStorageService final : public QObject {
    Q_OBJECT

private slots:
    void tokensAreSavedReadAndDeleted()
    {
        StorageFixture fixture;
        const SecureStorageService service = fixture.service();
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("<nothing>"));

        await(service.saveTokens(QStringLiteral("access-1"), QStringLiteral("app-1")));
        QCOMPARE(opt(await(service.getAppAccountToken())), QStringLiteral("app-1"));
        // A sign-in without an app token of its own must not go on with the earlier one's.
        await(service.saveTokens(QStringLiteral("access-2"), QString()));
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("access-2"));
        QCOMPARE(opt(await(service.getAppAccountToken())), QStringLiteral("<nothing>"));
        // No app token is stored at this point, so clearing it again must not disturb the saving
        // of the access token.
        await(service.saveTokens(QStringLiteral("access-3"), QString()));
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("access-3"));

        await(service.secureWrite(QStringLiteral("access_token"), QString()));
        // The two readers differ on an empty entry: secureRead returns the stored empty text,
        // while getAccessToken treats it as no token.
        QCOMPARE(opt(await(service.secureRead(QStringLiteral("access_token")))), QString());
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("<nothing>"));

        await(service.deleteTokens());
        // The access token entry was present but empty, and it has to go as well.
        QCOMPARE(fixture.secureEntries(), Entries());
    }

    void failuresReadAsNothingAndLogWithoutSecrets()
    {
        // Must exist before the first failing call, or that call's line would be missed.
        LogCapture log;
        FailingStore failing;
        const SecureStorageService service = failing.service();
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("<nothing>"));
        // The same failure again is not logged again.
        QCOMPARE(opt(await(service.getAccessToken())), QStringLiteral("<nothing>"));
        // The value written is itself the secret, so this call also shows that a failed write does
        // not log its value.
        await(service.secureWrite(QStringLiteral("app_account_token"), QStringLiteral("tok-secret")));
        await(service.deleteTokens());
        await(service.clearLegacyWireGuardConfigs());

        const QStringList &lines = log.lines();
        // Five calls give four lines: the two equal read failures share one, then come the write,
        // the deletion and the clearing.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("SecureStorageService: read \"access_token\" failed: ")));
        QVERIFY(lines[1].startsWith(QStringLiteral("SecureStorageService: write \"app_account_token\" failed: ")));
        QVERIFY(lines[2].startsWith(QStringLiteral("Error deleting tokens from secure storage: ")));
        QVERIFY(
            lines[3].startsWith(QStringLiteral("SecureStorageService: clearing legacy WireGuard configs failed: ")));
        // The store's error text holds the secret twice, as a JSON field and after "Bearer", and
        // neither may reach the log.
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(QStringLiteral("tok-secret")), qPrintable(line));
        }
    }

    void migration_data()
    {
        // Each row gives the flag, the old preference texts and the secure store before and after.
        // Legacy keys are expected to vanish in all rows, so no column says so.
        QTest::addColumn<bool>("migratedBefore");
        QTest::addColumn<Entries>("legacy"); // preference texts
        QTest::addColumn<Entries>("secureBefore");
        QTest::addColumn<Entries>("secureAfter");
        const QString access = QStringLiteral("access_token");
        const QString app = QStringLiteral("app_account_token");

        QTest::newRow("legacy token moves into an empty store")
            << false << Entries{{access, QStringLiteral("legacy-a")}} << Entries{}
            << Entries{{access, QStringLiteral("legacy-a")}};
        // An entry that exists but is empty counts as missing. The access token keeps "kept-a",
        // while the empty app token is filled with "legacy-b".
        QTest::newRow("stored tokens are never overwritten")
            << false << Entries{{access, QStringLiteral("legacy-a")}, {app, QStringLiteral("legacy-b")}}
            << Entries{{access, QStringLiteral("kept-a")}, {app, QString()}}
            << Entries{{access, QStringLiteral("kept-a")}, {app, QStringLiteral("legacy-b")}};
        // An app token belongs to a session, so without an access token beside it the old one is
        // dropped and not moved.
        QTest::newRow("app token alone is not copied")
            << false << Entries{{app, QStringLiteral("legacy-b")}} << Entries{} << Entries{};
        // The flag went with a damaged preferences file, or an earlier installation left the store:
        // a store that holds entries is not a first start, so its session stays.
        QTest::newRow("a store that holds entries keeps its session")
            << false << Entries{{app, QStringLiteral("legacy-b")}}
            << Entries{{access, QStringLiteral("old-a")},
                       {app, QStringLiteral("old-b")},
                       {QStringLiteral("install_device_id"), QStringLiteral("dev")}}
            << Entries{{access, QStringLiteral("old-a")},
                       {app, QStringLiteral("old-b")},
                       {QStringLiteral("install_device_id"), QStringLiteral("dev")}};
        // With the flag set nothing is copied any more. Copying here would bring an old session
        // back over the current one.
        QTest::newRow("after the first start a reappearing legacy token is only removed")
            << true << Entries{{access, QStringLiteral("legacy-a")}} << Entries{{access, QStringLiteral("current-a")}}
            << Entries{{access, QStringLiteral("current-a")}};
    }

    void migration()
    {
        QFETCH(bool, migratedBefore);
        QFETCH(Entries, legacy);
        QFETCH(Entries, secureBefore);
        QFETCH(Entries, secureAfter);
        StorageFixture fixture;
        fixture.seedSecure(secureBefore);
        if (migratedBefore) {
            await(fixture.preferences->setBool(QLatin1String(keys::kSecureStorageMigratedV1), true));
        }
        for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
            // The temporary byte array lives until the end of this statement, and seedText awaits
            // its write before returning, so the pointer stays valid long enough.
            fixture.seedText(it.key().toLatin1().constData(), it.value());
        }
        // Present in every row although no row names them: secureAfter never lists them, so a copy
        // into the store would fail the comparison.
        fixture.seedText(keys::kLegacyRefreshToken, QStringLiteral("r"));
        fixture.seedText(keys::kLegacyPassword, QStringLiteral("p"));
        fixture.seedText(keys::kLegacyWireguardConfig, QStringLiteral("[Interface]"));

        fixture.migrate();

        QCOMPARE(fixture.secureEntries(), secureAfter);
        // The flag is expected in each row, also where there was nothing to copy, so the next
        // start does not repeat the work.
        QCOMPARE(fixture.preferences->getBool(QLatin1String(keys::kSecureStorageMigratedV1)),
                 std::optional<bool>(true));
        for (const char *key : {keys::kLegacyAccessToken, keys::kLegacyAppAccountToken, keys::kLegacyRefreshToken,
                                keys::kLegacyPassword, keys::kLegacyWireguardConfig}) {
            // Passes the key as the message, since the line alone would not tell which of the five
            // was left behind.
            QVERIFY2(!fixture.preferences->contains(QLatin1String(key)), key);
        }
    }

    void aTokenThatCannotBeCopiedStaysForTheNextStart()
    {
        LogCapture log;
        StorageFixture fixture;
        fixture.seedText(keys::kLegacyAccessToken, QStringLiteral("legacy-a"));
        fixture.seedUnmovableSecrets();
        FailingStore failing;
        // The preferences work and only the secure store is broken, so a token removed before its
        // copy succeeded would be lost for good.
        await(failing.service().migrateSecureStorage(fixture.opener()));

        QCOMPARE(fixture.preferences->getString(QLatin1String(keys::kLegacyAccessToken)),
                 std::optional<QString>(QStringLiteral("legacy-a")));
        // A set flag would make the next start delete the token instead of copying it, as the last
        // migration row shows.
        QVERIFY(!fixture.preferences->contains(QLatin1String(keys::kSecureStorageMigratedV1)));
        // Looks for one matching line among all, because other failures may be logged beside it.
        QVERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("SecureStorageService: migration failed: "));
        }));
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("legacy-a")));
        // What is never moved does not wait for a working store.
        QCOMPARE(fixture.unmovableSecretsLeft(), QStringList());

        // With a working store the next start completes the move.
        fixture.migrate();
        // The same preferences now meet a working store: the token arrives there, and only then
        // does its old copy disappear.
        QCOMPARE(fixture.secureEntries(), (Entries{{QStringLiteral("access_token"), QStringLiteral("legacy-a")}}));
        QVERIFY(!fixture.preferences->contains(QLatin1String(keys::kLegacyAccessToken)));
    }

    void withoutAStoreNothingIsMarkedDone()
    {
        LogCapture log;
        StorageFixture fixture;
        fixture.seedText(keys::kLegacyAccessToken, QStringLiteral("legacy-a"));
        fixture.seedUnmovableSecrets();
        // A null channel stands for a platform without a secure store. Unlike FailingStore, no
        // call ever reaches a handler.
        await(SecureStorageService(storage::SecureStore(nullptr)).migrateSecureStorage(fixture.opener()));
        // The absence is reported as one line with a fixed text, not once for each key.
        QCOMPARE(log.lines(), QStringList{QStringLiteral(
                                  "SecureStorageService: migration failed: the encrypted store is not available")});
        // The outcome matches that of a failing store: no flag, the movable token kept, and the
        // secrets that are never moved already gone.
        QVERIFY(!fixture.preferences->contains(QLatin1String(keys::kSecureStorageMigratedV1)));
        QVERIFY(fixture.preferences->contains(QLatin1String(keys::kLegacyAccessToken)));
        QCOMPARE(fixture.unmovableSecretsLeft(), QStringList());
    }

    void legacyWireGuardConfigsAreCleared()
    {
        StorageFixture fixture;
        // Only keys that begin with exactly "wg_config_" are cleared. The bare prefix counts too,
        // while "old_wg_config_3" has it further in and "WG_CONFIG_4" differs in case.
        fixture.seedSecure({{QStringLiteral("wg_config_17"), QStringLiteral("[Interface]")},
                            {QStringLiteral("wg_config_"), QStringLiteral("x")},
                            {QStringLiteral("old_wg_config_3"), QStringLiteral("kept")},
                            {QStringLiteral("WG_CONFIG_4"), QStringLiteral("kept")}});
        await(fixture.service().clearLegacyWireGuardConfigs());
        QCOMPARE(fixture.secureEntries(), (Entries{{QStringLiteral("WG_CONFIG_4"), QStringLiteral("kept")},
                                                   {QStringLiteral("old_wg_config_3"), QStringLiteral("kept")}}));
    }

    void userDataIsScrubbed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<QString>>("expected"); // nothing: removed
        QTest::addColumn<bool>("untouched");                  // the very same text stays
        // The search goes down into objects and arrays. A device that held only a password stays
        // as an empty object, so the list keeps its length.
        QTest::newRow("nested secrets go, the rest stays")
            << QStringLiteral(
                   R"({"id":7,"profile":{"token":"t","name":"Ann"},"devices":[{"password":"p"}],"email":"a@b.c"})")
            << std::optional<QString>(
                   QStringLiteral(R"({"devices":[{}],"email":"a@b.c","id":7,"profile":{"name":"Ann"}})"))
            << false;
        // "Token" differs in case and "tokens" is longer, so both stay; "access_token" and
        // "appAccountToken" match and go.
        QTest::newRow("names only compare exactly")
            << QStringLiteral(R"({"Token":"T","access_token":"a","appAccountToken":"b","tokens":1})")
            << std::optional<QString>(QStringLiteral(R"({"Token":"T","tokens":1})")) << false;
        // The words occur only inside a longer text, never as a quoted name of their own. The
        // record is then not rewritten, and the double space in it shows that.
        QTest::newRow("no quoted secret name: untouched")
            << QStringLiteral(R"({"note": "token and password are words here",  "id": 1})")
            << std::optional<QString>(QStringLiteral(R"({"note": "token and password are words here",  "id": 1})"))
            << true;
        // Text that cannot be parsed cannot be cleaned field by field, so the whole record is
        // dropped when it names a secret.
        QTest::newRow("not JSON but naming a secret: removed")
            << QStringLiteral(R"({"password": oops)") << std::optional<QString>() << false;
    }

    void userDataIsScrubbed()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<QString>, expected);
        QFETCH(bool, untouched);
        StorageFixture fixture;
        fixture.seedText(keys::kUserData, stored);
        // Called directly and not through the migration, so the result depends on the stored text
        // alone.
        await(fixture.service().scrubStoredUserData(fixture.preferences.get()));
        const std::optional<QString> after = fixture.preferences->getString(QLatin1String(keys::kUserData));
        if (!expected) {
            QVERIFY(!after);
            return;
        }
        QVERIFY(after);
        if (untouched) {
            // Compares the text itself: parsing and writing it again would already lose the
            // spacing.
            QCOMPARE(*after, *expected);
        } else {
            // A cleaned record has been written anew, so only its content is compared, not its
            // spacing or the order of its keys.
            QCOMPARE(QJsonDocument::fromJson(after->toUtf8()), QJsonDocument::fromJson(expected->toUtf8()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureStorageService)
#include "tst_secure_storage_service.moc"
