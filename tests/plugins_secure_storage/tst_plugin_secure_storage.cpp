/*
 * Drives the secure storage plug-in through its engine channel and checks both the answers and the
 * files left in a temporary folder. StoreProcess registers the plug-in in a registry of its own,
 * so two of them over one folder act out a restart: what the second one knows has to come from
 * disk. The tests then damage the store or key file, send malformed calls, overlap writes and make
 * the keyring unreachable. The last pair needs no store and only checks how the command line is
 * turned into settings. Slots with a _data partner run once for each row.
 */
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/secure_storage/secure_storage_settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The flag is the text false, not a bool. The same flag as the text true is refused, which the
// first row of callsAreCheckedBeforeTheyReachTheStore_data relies on.
const QVariantMap kOptions{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("false")}};

// One running copy of the plug-in over a folder, as a process would have it.
class StoreProcess final {
public:
    // The key file is the default source, so tests that don't ask for a keyring give the same
    // result on machines with and without one.
    explicit StoreProcess(const QString &directory, plugins::StoreKeySource source = plugins::StoreKeySource::KeyFile,
                          std::chrono::milliseconds keyringTimeout = 3s)
    {
        engine::PluginRegistrar registrar = m_registry.registrarFor(QStringLiteral("secure_storage"));
        plugins::registerSecureStoragePlugin(registrar, plugins::SecureStorageSettings{
                                                            .directory = directory,
                                                            .keySource = source,
                                                            .keyringTimeout = keyringTimeout,
                                                            .keyringService = QStringLiteral("Zembrel VPN tests"),
                                                            .keyringKey = QStringLiteral("secure-store-key"),
                                                        });
    }

    // The insert replaces any options the caller passed. A test that needs other options, or none,
    // has to go through channel() directly. A refusal by the plug-in comes out of await as a
    // ChannelError.
    QVariant call(const QString &operation, QVariantMap arguments = {})
    {
        arguments.insert(QStringLiteral("options"), kOptions);
        return testsupport::await(channel().invoke(operation, arguments));
    }
    QVariant read(const QString &key) { return call(QStringLiteral("read"), {{QStringLiteral("key"), key}}); }
    void write(const QString &key, const QString &value)
    {
        call(QStringLiteral("write"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    }
    void remove(const QString &key) { call(QStringLiteral("delete"), {{QStringLiteral("key"), key}}); }
    QVariantMap readAll() { return call(QStringLiteral("readAll")).toMap(); }

    // The pointer is dereferenced unchecked, so this relies on the constructor having registered
    // the channel under exactly this name.
    engine::Channel &channel() { return *m_registry.channel(QLatin1String(engine::channels::kSecureStorage)); }

private:
    engine::PluginRegistry m_registry;
};

// The mask keeps the set-id and sticky bits too, so comparing with owner read and write demands a
// mode of exactly 0600.
fs::perms modeOf(const QString &path) { return fs::status(path.toStdString()).permissions() & fs::perms::mask; }

// Returns bare file names, not paths, so callers have to put the folder in front before opening
// one.
QStringList asideFiles(const QString &directory)
{
    return QDir(directory).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

// Opening for writing empties the file first, so a shorter result leaves no old tail behind. The
// bytes are flushed when file goes out of scope, before the caller looks at the folder. A failed
// QVERIFY leaves only this helper; the calling test records the failure but runs on.
void rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    change(bytes);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestSecureStoragePlugin final : public QObject {
    Q_OBJECT

private slots:
    void valuesSurviveARestart()
    {
        QTemporaryDir dir;
        {
            // The inner block ends this copy before the second one starts, so the second can't
            // lean on anything still held in memory.
            StoreProcess first(dir.path());
            // Reading from a folder with no store yet answers null instead of failing.
            QVERIFY(first.read(QStringLiteral("access_token")).isNull());
            first.write(QStringLiteral("access_token"), QStringLiteral("tok-1"));
            first.write(QStringLiteral("install_device_id"), QStringLiteral("d3adb33f-ünï"));
            first.write(QStringLiteral("empty"), QString());
            first.write(QStringLiteral("wg_config_1"), QStringLiteral("[Interface]"));
            first.remove(QStringLiteral("wg_config_1"));
            // Removing a key that was never there has to succeed quietly; an exception here would
            // fail the test.
            first.remove(QStringLiteral("never_written"));
        }
        StoreProcess second(dir.path());
        QCOMPARE(second.read(QStringLiteral("access_token")).toString(), QStringLiteral("tok-1"));
        // Comparing the whole map also proves that the removed wg_config_1 is gone and that
        // removing never_written left no entry.
        QCOMPARE(second.readAll(),
                 (QVariantMap{{QStringLiteral("access_token"), QStringLiteral("tok-1")},
                              {QStringLiteral("empty"), QString()},
                              {QStringLiteral("install_device_id"), QStringLiteral("d3adb33f-ünï")}}));
        // Null means absent, so a stored empty text must come back as not null. Comparing
        // toString() alone couldn't tell the two apart, since both give an empty string.
        const QVariant empty = second.read(QStringLiteral("empty"));
        QVERIFY(!empty.isNull());
        QCOMPARE(empty.toString(), QString());
        // Nothing is stored in clear.
        QFile file(dir.filePath(QStringLiteral("secure_store.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tok-1"));
    }

    void onlyTheOwnerCanReadTheFiles()
    {
        QTemporaryDir parent;
        // Neither level exists yet, so the plug-in has to create both; the mode is checked on the
        // inner one.
        const QString dir = parent.filePath(QStringLiteral("nested/secure"));
        StoreProcess store(dir);
        store.write(QStringLiteral("access_token"), QStringLiteral("tok"));
        const fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;
        QCOMPARE(modeOf(dir + QStringLiteral("/secure_store.bin")), ownerReadWrite);
        QCOMPARE(modeOf(dir + QStringLiteral("/secure_store.key")), ownerReadWrite);
        QCOMPARE(modeOf(dir), fs::perms::owner_all);

        // A key file someone widened is narrowed again before it is used.
        fs::permissions((dir + QStringLiteral("/secure_store.key")).toStdString(),
                        fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
        // Widening turned 0600 into 0644. The new copy must still decrypt the token with that key
        // file and leave it at 0600 again.
        StoreProcess restarted(dir);
        QCOMPARE(restarted.read(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
        QCOMPARE(modeOf(dir + QStringLiteral("/secure_store.key")), ownerReadWrite);
    }

    // Each row is a function that gets the folder after one successful write. The first three rows
    // damage the store file; the last two leave it whole but take away the key that opens it. The
    // lambdas are wrapped explicitly because a row's value must have the same type as its column.
    void unreadableFileFailsReadsAndIsKept_data()
    {
        QTest::addColumn<std::function<void(const QString &)>>("damage");
        QTest::newRow("ciphertext changed") << std::function<void(const QString &)>([](const QString &dir) {
            rewrite(dir + QStringLiteral("/secure_store.bin"),
                    [](QByteArray &bytes) { bytes[bytes.size() - 20] ^= 0x01; });
        });
        QTest::newRow("header changed") << std::function<void(const QString &)>([](const QString &dir) {
            rewrite(dir + QStringLiteral("/secure_store.bin"), [](QByteArray &bytes) { bytes[0] = 'X'; });
        });
        QTest::newRow("truncated") << std::function<void(const QString &)>([](const QString &dir) {
            rewrite(dir + QStringLiteral("/secure_store.bin"),
                    [](QByteArray &bytes) { bytes.truncate(bytes.size() / 2); });
        });
        QTest::newRow("another key") << std::function<void(const QString &)>([](const QString &dir) {
            // XOR with a nonzero value changes the byte whatever it was, so the key is sure to
            // differ while the file keeps its length.
            rewrite(dir + QStringLiteral("/secure_store.key"), [](QByteArray &bytes) { bytes[3] ^= 0x55; });
        });
        QTest::newRow("key file gone") << std::function<void(const QString &)>(
            [](const QString &dir) { QVERIFY(QFile::remove(dir + QStringLiteral("/secure_store.key"))); });
    }

    void unreadableFileFailsReadsAndIsKept()
    {
        QFETCH(std::function<void(const QString &)>, damage);
        QTemporaryDir dir;
        // The temporary ends with this statement, so no copy of the plug-in is running when the
        // damage is done.
        StoreProcess(dir.path()).write(QStringLiteral("access_token"), QStringLiteral("tok"));
        damage(dir.path());
        QFile file(dir.filePath(QStringLiteral("secure_store.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // This snapshot is the reference for both later comparisons. In the two key rows it is
        // simply the intact store file.
        const QByteArray damaged = file.readAll();
        file.close();

        StoreProcess store(dir.path());
        // The failure has to be an error and not a null answer, because null would tell the caller
        // that the key was never stored.
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, store.read(QStringLiteral("access_token")));
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, store.readAll());
        // Failed reads must change nothing: the file stays byte for byte the same and nothing is
        // set aside yet.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        file.close();
        QVERIFY(asideFiles(dir.path()).isEmpty());

        // The next change keeps the damaged file aside and starts over.
        store.write(QStringLiteral("access_token"), QStringLiteral("fresh"));
        QCOMPARE(store.readAll(), (QVariantMap{{QStringLiteral("access_token"), QStringLiteral("fresh")}}));
        const QStringList aside = asideFiles(dir.path());
        // Filtering by the store's name allows other files to be set aside as well, and this check
        // guarantees that constFirst() below has an element.
        QVERIFY(!aside.filter(QStringLiteral("secure_store.bin")).isEmpty());
        QFile kept(dir.filePath(aside.filter(QStringLiteral("secure_store.bin")).constFirst()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }

    void callsAreCheckedBeforeTheyReachTheStore_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("backward compatibility on")
            << QStringLiteral("read")
            << QVariantMap{{QStringLiteral("key"), QStringLiteral("k")},
                           {QStringLiteral("options"),
                            QVariantMap{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("true")}}}};
        // Options are missing here too, but concurrentWritesAllLand shows that calls without them
        // are accepted, so the missing key is what gets refused.
        QTest::newRow("no key") << QStringLiteral("read") << QVariantMap{};
        // The number must not be quietly converted to the text 5.
        QTest::newRow("value not text") << QStringLiteral(
            "write") << QVariantMap{{QStringLiteral("key"), QStringLiteral("k")}, {QStringLiteral("value"), 5}};
        QTest::newRow("unknown operation") << QStringLiteral("wipe") << QVariantMap{};
    }

    void callsAreCheckedBeforeTheyReachTheStore()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantMap, arguments);
        QTemporaryDir dir;
        StoreProcess store(dir.path());
        // Goes past StoreProcess::call, which would overwrite the options of the first row and add
        // some to the others.
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError,
                                 testsupport::await(store.channel().invoke(operation, arguments)));
        // A refused call must not even create an empty store.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("secure_store.bin"))));
    }

    void concurrentWritesAllLand()
    {
        QTemporaryDir dir;
        StoreProcess store(dir.path());
        // QCoro tasks start running when created, so all five writes are under way before the
        // first is awaited. If each one loaded the old contents and saved its own copy, later
        // saves would drop earlier keys and the count would fall below five.
        std::vector<QCoro::Task<QVariant>> writes;
        for (int i = 0; i < 5; ++i) {
            writes.push_back(
                store.channel().invoke(QStringLiteral("write"), {{QStringLiteral("key"), QStringLiteral("k%1").arg(i)},
                                                                 {QStringLiteral("value"), QString::number(i)}}));
        }
        for (auto &write : writes) {
            testsupport::await(std::move(write));
        }
        QCOMPARE(store.readAll().size(), 5);
    }

    void withoutAKeyringTheKeyFileIsUsedQuickly()
    {
        // No session bus: whatever keyring the machine has cannot be reached from here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zembrel-test-bus");
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        {
            StoreProcess store(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 1500ms);
            store.write(QStringLiteral("access_token"), QStringLiteral("tok"));
        }
        // The limit allows one full keyring wait of 1500 ms plus a second for everything else.
        // Waiting twice would take 3000 ms and fail.
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("secure_store.key"))));
        // The file names its key's home, so a later start reads it without asking the keyring.
        QCOMPARE(StoreProcess(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 1500ms)
                     .read(QStringLiteral("access_token"))
                     .toString(),
                 QStringLiteral("tok"));
    }

    void theStoreFolderComesFromTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory"); // "" = the per-user default
        QTest::addColumn<bool>("accepted");
        const QString absolute = QStringLiteral("/tmp/zembrel-profile");
        QTest::newRow("absent") << QStringList{QStringLiteral("--log")} << QString() << true;
        QTest::newRow("absolute") << QStringList{QStringLiteral("--secure-store-dir=") + absolute} << absolute << true;
        // The expected path is built from the current folder at run time, so the row holds
        // wherever the test is started.
        QTest::newRow("relative is made absolute")
            << QStringList{QStringLiteral("--secure-store-dir=profile")}
            << QDir::current().absoluteFilePath(QStringLiteral("profile")) << true;
        QTest::newRow("no folder") << QStringList{QStringLiteral("--secure-store-dir")} << QString() << false;
        QTest::newRow("empty folder") << QStringList{QStringLiteral("--secure-store-dir=")} << QString() << false;
        // Two folders are an error; neither the first nor the last wins.
        QTest::newRow("twice") << QStringList{QStringLiteral("--secure-store-dir=/a"),
                                              QStringLiteral("--secure-store-dir=/b")}
                               << QString() << false;
        // The text starts with --secure-store-dir, so a plain prefix check would wrongly claim it.
        // It has to be ignored like any unrelated option, which gives the default folder and no
        // error.
        QTest::newRow("a longer option is not this one")
            << QStringList{QStringLiteral("--secure-store-directory=/a")} << QString() << true;
    }

    void theStoreFolderComesFromTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, directory);
        QFETCH(bool, accepted);
        const auto parsed = plugins::parseSecureStorageArguments(arguments);
        QCOMPARE(parsed.ok(), accepted);
        // The value is read only after a successful parse. In refused rows the directory column is
        // unused, and the message must name the option at fault.
        if (accepted) {
            QCOMPARE(parsed.value->directory, directory);
            QCOMPARE(parsed.value->keySource, plugins::StoreKeySource::KeyringOrKeyFile);
        } else {
            QVERIFY(parsed.error.contains(QLatin1String("--secure-store-dir")));
        }
    }
};

// The tests await coroutines, which needs an application object but no display.
QTEST_GUILESS_MAIN(TestSecureStoragePlugin)
#include "tst_plugin_secure_storage.moc"
