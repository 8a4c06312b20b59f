/*
 * Runs the secure storage plug-in through its channel over temporary folders and checks what
 * survives restarts, damage and a failing keyring. Each StoreProcess stands for one run of the
 * program, so building a second one over the same folder acts as a restart that remembers nothing
 * but what is on disk or in the keyring. The tests also go to secure_store.bin and
 * secure_store.key directly, to inspect or spoil them between runs. A FakeKeyring shared by
 * several runs takes the place of the system keyring. The last test covers how command line
 * options become a folder and a key source.
 */
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/secure_storage/secure_storage_settings.h"
#include "support/fake_keyring.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

// Lets the enum be a column of a test data table, whose cells are stored by metatype.
Q_DECLARE_METATYPE(plugins::StoreKeySource)

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The flag travels as text, not as a boolean; callsAreCheckedBeforeTheyReachTheStore shows that
// "true" is refused.
const QVariantMap kOptions{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("false")}};

// One running copy of the plug-in over a folder, as a process would have it.
class StoreProcess final {
public:
    // The default key source is the key file, so a test involves a keyring only when it asks for
    // one. A fake keyring is passed as a shared pointer, which lets the test keep it and hand it
    // to the next run.
    explicit StoreProcess(const QString &directory, plugins::StoreKeySource source = plugins::StoreKeySource::KeyFile,
                          std::chrono::milliseconds keyringTimeout = 3s,
                          std::shared_ptr<plugins::Keyring> keyring = nullptr)
    {
        engine::PluginRegistrar registrar = m_registry.registrarFor(QStringLiteral("secure_storage"));
        // The service and the key together name the keyring entry. The fake files it under the two
        // joined by a slash, and aKeyringEntryIsNeverOverwritten spells that string out, so a
        // change here has to be made there too.
        plugins::registerSecureStoragePlugin(registrar, plugins::SecureStorageSettings{
                                                            .directory = directory,
                                                            .keySource = source,
                                                            .keyringTimeout = keyringTimeout,
                                                            .keyringService = QStringLiteral("Zembrel VPN tests"),
                                                            .keyringKey = QStringLiteral("secure-store-key"),
                                                            .keyring = std::move(keyring),
                                                        });
    }

    // Waits for the operation to finish and lets a ChannelError through to the caller. The insert
    // replaces any options the caller passed, so a test about the options has to invoke the
    // channel itself.
    QVariant call(const QString &operation, QVariantMap arguments = {})
    {
        arguments.insert(QStringLiteral("options"), kOptions);
        return testsupport::await(channel().invoke(operation, arguments));
    }
    // A key with no entry gives a null QVariant, while a stored empty text gives one that is not
    // null.
    QVariant read(const QString &key) { return call(QStringLiteral("read"), {{QStringLiteral("key"), key}}); }
    void write(const QString &key, const QString &value)
    {
        call(QStringLiteral("write"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    }
    void remove(const QString &key) { call(QStringLiteral("delete"), {{QStringLiteral("key"), key}}); }
    QVariantMap readAll() { return call(QStringLiteral("readAll")).toMap(); }

    // The constructor registers under a literal and this looks up the engine's constant; the two
    // must stay equal for the channel to be found.
    engine::Channel &channel() { return *m_registry.channel(QLatin1String(engine::channels::kSecureStorage)); }

private:
    engine::PluginRegistry m_registry;
};

// The mask also covers the set-id and sticky bits, so the comparisons are exact and one extra bit
// fails them.
fs::perms modeOf(const QString &path) { return fs::status(path.toStdString()).permissions() & fs::perms::mask; }

// Finds what the plug-in has set aside. The result holds bare file names, which the caller joins
// to the folder before opening one.
QStringList asideFiles(const QString &directory)
{
    return QDir(directory).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

// Changes a file behind the plug-in's back: the whole content is read, altered in memory and
// written over the same path. Truncating matters when the change shortens the content, as the old
// tail would otherwise remain. A failed check returns from this helper only, and the calling test
// goes on with the failure recorded.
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
            // The enclosing block ends this run before the second begins, so the second can answer
            // only from the folder.
            StoreProcess first(dir.path());
            QVERIFY(first.read(QStringLiteral("access_token")).isNull());
            first.write(QStringLiteral("access_token"), QStringLiteral("tok-1"));
            first.write(QStringLiteral("install_device_id"), QStringLiteral("d3adb33f-ünï"));
            // A null QString goes in and must be kept as an entry, not taken for a deletion.
            first.write(QStringLiteral("empty"), QString());
            first.write(QStringLiteral("wg_config_1"), QStringLiteral("[Interface]"));
            first.remove(QStringLiteral("wg_config_1"));
            // Deleting a key that has no entry must succeed quietly; an exception here would fail
            // the test.
            first.remove(QStringLiteral("never_written"));
        }
        StoreProcess second(dir.path());
        QCOMPARE(second.read(QStringLiteral("access_token")).toString(), QStringLiteral("tok-1"));
        // Comparing the whole map also proves that the deleted wg_config_1 is gone and that
        // never_written left no trace.
        QCOMPARE(second.readAll(),
                 (QVariantMap{{QStringLiteral("access_token"), QStringLiteral("tok-1")},
                              {QStringLiteral("empty"), QString()},
                              {QStringLiteral("install_device_id"), QStringLiteral("d3adb33f-ünï")}}));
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
        // Neither folder exists yet, so the store has to create them. The temporary folder would
        // prove nothing by itself, as QTemporaryDir already makes it private to its owner.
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
        // A new run has no key in memory and must go back to the widened file. The first store is
        // still alive but is not called again.
        StoreProcess restarted(dir);
        QCOMPARE(restarted.read(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
        QCOMPARE(modeOf(dir + QStringLiteral("/secure_store.key")), ownerReadWrite);
    }

    void unreadableFileFailsReadsAndIsKept_data()
    {
        // Each row is a function that receives the folder of a finished store and spoils it. Some
        // rows spoil the store file and others only the key file, since an intact store without
        // its right key has to be treated like a damaged one.
        QTest::addColumn<std::function<void(const QString &)>>("damage");
        QTest::newRow("ciphertext changed") << std::function<void(const QString &)>([](const QString &dir) {
            // Flips one bit 20 bytes before the end. The length stays the same, so only a check of
            // the content can notice.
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
            // The key file keeps its length but one byte differs, so it no longer holds the key
            // the store was written with.
            rewrite(dir + QStringLiteral("/secure_store.key"), [](QByteArray &bytes) { bytes[3] ^= 0x55; });
        });
        QTest::newRow("key file gone") << std::function<void(const QString &)>(
            [](const QString &dir) { QVERIFY(QFile::remove(dir + QStringLiteral("/secure_store.key"))); });
    }

    void unreadableFileFailsReadsAndIsKept()
    {
        QFETCH(std::function<void(const QString &)>, damage);
        QTemporaryDir dir;
        // The temporary ends with this statement, so the first run is over before its files are
        // spoiled.
        StoreProcess(dir.path()).write(QStringLiteral("access_token"), QStringLiteral("tok"));
        damage(dir.path());
        QFile file(dir.filePath(QStringLiteral("secure_store.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read after the damage, because these exact bytes are what must be preserved. In the rows
        // that touch only the key file they are still the intact store.
        const QByteArray damaged = file.readAll();
        file.close();

        StoreProcess store(dir.path());
        // Reads have to fail and not answer as if the store were empty, since a caller could not
        // tell that from having saved nothing.
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, store.read(QStringLiteral("access_token")));
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, store.readAll());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Failed reads must leave the file as it was, byte for byte, with nothing set aside yet.
        QCOMPARE(file.readAll(), damaged);
        file.close();
        QVERIFY(asideFiles(dir.path()).isEmpty());

        // The next change keeps the damaged file aside and starts over.
        store.write(QStringLiteral("access_token"), QStringLiteral("fresh"));
        // Only the new entry may be there: the store was started afresh, not merged with the old
        // content.
        QCOMPARE(store.readAll(), (QVariantMap{{QStringLiteral("access_token"), QStringLiteral("fresh")}}));
        const QStringList aside = asideFiles(dir.path());
        // Filtered by name because other files, such as the key file, may have been set aside as
        // well.
        QVERIFY(!aside.filter(QStringLiteral("secure_store.bin")).isEmpty());
        QFile kept(dir.filePath(aside.filter(QStringLiteral("secure_store.bin")).constFirst()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }

    void callsAreCheckedBeforeTheyReachTheStore_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantMap>("arguments");
        // Rows give the complete arguments, since the test invokes the channel directly and
        // nothing is added to them on the way.
        QTest::newRow("backward compatibility on")
            << QStringLiteral("read")
            << QVariantMap{{QStringLiteral("key"), QStringLiteral("k")},
                           {QStringLiteral("options"),
                            QVariantMap{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("true")}}}};
        QTest::newRow("no key") << QStringLiteral("read") << QVariantMap{};
        // The number 5 must be refused, not turned into the text "5".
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
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError,
                                 testsupport::await(store.channel().invoke(operation, arguments)));
        // With no store file on disk, the refused call cannot have written anything.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("secure_store.bin"))));
    }

    void concurrentWritesAllLand()
    {
        QTemporaryDir dir;
        StoreProcess store(dir.path());
        // QCoro tasks begin to run when they are created, so all five writes have been started
        // before the first is awaited.
        std::vector<QCoro::Task<QVariant>> writes;
        for (int i = 0; i < 5; ++i) {
            writes.push_back(
                store.channel().invoke(QStringLiteral("write"), {{QStringLiteral("key"), QStringLiteral("k%1").arg(i)},
                                                                 {QStringLiteral("value"), QString::number(i)}}));
        }
        for (auto &write : writes) {
            // A task can be moved but not copied, so each one is handed over to be awaited.
            testsupport::await(std::move(write));
        }
        // All writes share one store file. A write that saved an outdated set of entries would
        // drop a neighbour's key and leave fewer than 5.
        QCOMPARE(store.readAll().size(), 5);
    }

    // A keyring that fails while it holds the store's key (locked, hanging) makes every call fail,
    // the later ones at once with the first one's text; nothing replaces the key, so once the
    // keyring answers again the store holds everything it held before.
    void aLockedKeyringLosesNothing()
    {
        QTemporaryDir dir;
        // Owned by the test and lent to each run, so it outlasts them as a system keyring outlasts
        // the program.
        const auto keyring = std::make_shared<testsupport::FakeKeyring>();
        // Each call starts a new run over the same folder and keyring. Used as process()->...,
        // that run lasts for one statement.
        const auto process = [&] {
            return std::make_unique<StoreProcess>(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 3s, keyring);
        };
        // This first write creates the key while the keyring works, so the single entry counted
        // next is the only copy of it.
        process()->write(QStringLiteral("access_token"), QStringLiteral("tok"));
        QCOMPARE(keyring->entries.size(), 1);
        const QMap<QString, QByteArray> keyBefore = keyring->entries;
        QFile storeFile(dir.filePath(QStringLiteral("secure_store.bin")));
        QVERIFY(storeFile.open(QIODevice::ReadOnly));
        const QByteArray storeBefore = storeFile.readAll();
        storeFile.close();

        keyring->locked = true;
        // Reset so that the later count covers the locked run alone.
        keyring->calls = 0;
        {
            const auto locked = process();
            QStringList failures;
            // Collects the error's text in place of letting it end the test. A call that succeeds
            // adds a marker, which keeps the list at one item per call and makes the comparison
            // below fail.
            const auto failure = [&locked, &failures](const QString &operation, const QVariantMap &arguments) {
                try {
                    locked->call(operation, arguments);
                    failures.append(QStringLiteral("<no failure>"));
                } catch (const engine::ChannelError &error) {
                    failures.append(error.message());
                }
            };
            failure(QStringLiteral("read"), {{QStringLiteral("key"), QStringLiteral("access_token")}});
            failure(QStringLiteral("write"), {{QStringLiteral("key"), QStringLiteral("access_token")},
                                              {QStringLiteral("value"), QStringLiteral("new")}});
            failure(QStringLiteral("delete"), {{QStringLiteral("key"), QStringLiteral("access_token")}});
            failure(QStringLiteral("readAll"), {});
            QVERIFY2(failures.constFirst().contains(QStringLiteral("the collection is locked")),
                     qPrintable(failures.constFirst()));
            // QStringList(4, text) is a list of four equal texts, so every call must have failed
            // with the first one's message.
            QCOMPARE(failures, QStringList(4, failures.constFirst()));
            QCOMPARE(keyring->calls, 1); // the failure is remembered: no call waits for the keyring again
        }
        QCOMPARE(keyring->entries, keyBefore);
        QVERIFY(storeFile.open(QIODevice::ReadOnly));
        // The write and the delete failed as well, so not a byte of the store may have changed.
        QCOMPARE(storeFile.readAll(), storeBefore);
        storeFile.close();
        QVERIFY(asideFiles(dir.path()).isEmpty());
        // A key file here would mean that a second key had been made, one that cannot open the
        // existing store.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("secure_store.key"))));

        keyring->locked = false;
        // This has to be a new run, because the locked one goes on answering with the failure it
        // remembers.
        QCOMPARE(process()->read(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
    }

    // A keyring that fails at the first write leaves the store with a key file for that run only:
    // the first write of a later start moves the key into the keyring and deletes the key file.
    void aKeyringThatFailedAtTheFirstWriteIsTriedOnALaterStart()
    {
        QTemporaryDir dir;
        const auto keyring = std::make_shared<testsupport::FakeKeyring>();
        const auto process = [&] {
            return std::make_unique<StoreProcess>(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 3s, keyring);
        };
        const QString keyFile = dir.filePath(QStringLiteral("secure_store.key"));
        // Locked before any store exists, unlike in the test above. No earlier key can be lost
        // here, so falling back to a key file is allowed.
        keyring->locked = true;
        process()->write(QStringLiteral("access_token"), QStringLiteral("tok"));
        QVERIFY(QFile::exists(keyFile));
        QVERIFY(keyring->entries.isEmpty());

        keyring->locked = false;
        {
            const auto later = process();
            // The keyring works again but has no entry yet, so this read depends on the key file.
            QCOMPARE(later->read(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
            QVERIFY(QFile::exists(keyFile)); // reading alone changes nothing
            // Writes a different key, so that access_token has to be carried through the move and
            // not merely written anew.
            later->write(QStringLiteral("user_data"), QStringLiteral("{}"));
        }
        QCOMPARE(keyring->entries.size(), 1);
        QVERIFY(!QFile::exists(keyFile));
        // A third run, which can open the store only with the key from the keyring, now that the
        // key file is gone.
        const QVariantMap entries = process()->readAll();
        QCOMPARE(entries.value(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
        QCOMPARE(entries.value(QStringLiteral("user_data")).toString(), QStringLiteral("{}"));
    }

    // An entry that exists but holds no usable key may belong to a store this process cannot see:
    // a new store keeps its key in the key file and leaves the entry alone.
    void aKeyringEntryIsNeverOverwritten()
    {
        QTemporaryDir dir;
        const auto keyring = std::make_shared<testsupport::FakeKeyring>();
        // Planted under the name the store itself would use: the service, a slash and the key from
        // StoreProcess.
        keyring->entries.insert(QStringLiteral("Zembrel VPN tests/secure-store-key"), QByteArray("not a key"));
        StoreProcess(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 3s, keyring)
            .write(QStringLiteral("access_token"), QStringLiteral("tok"));
        QCOMPARE(keyring->entries.value(QStringLiteral("Zembrel VPN tests/secure-store-key")), QByteArray("not a key"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("secure_store.key"))));
        // Runs with the default key source, which shows that the key file alone is enough to open
        // the store.
        QCOMPARE(StoreProcess(dir.path()).read(QStringLiteral("access_token")).toString(), QStringLiteral("tok"));
    }

    // Without a keyring on the session bus, or without a session bus at all, the system keyring
    // says so at once instead of letting each call wait for its time limit; the key file is used.
    void withoutAKeyringTheKeyFileIsUsedAtOnce_data()
    {
        QTest::addColumn<bool>("privateBus");
        // The bus row comes second: Qt connects to the session bus once per process.
        QTest::newRow("no session bus") << false;
        QTest::newRow("a session bus without a keyring") << true;
    }

    void withoutAKeyringTheKeyFileIsUsedAtOnce()
    {
        QFETCH(bool, privateBus);
        QTemporaryDir dir;
        QProcess bus;
        QByteArray address; // none, and no per-user bus socket either
        const QByteArray previousRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        // Without an address the D-Bus library can still try the socket named bus in this folder,
        // which could lead to the user's real session.
        qunsetenv("XDG_RUNTIME_DIR");
        if (privateBus) {
            if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
                QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
            }
            // A bus of the test's own with no services to start: never the user's keyring.
            const QString config = dir.filePath(QStringLiteral("bus.conf"));
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The socket is created inside the temporary folder. No service directory is listed,
            // so the bus has nothing it could start when a client asks for a keyring.
            file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                      "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                      "</policy></busconfig>")
                           .arg(dir.path())
                           .toUtf8());
            file.close();
            // Without forking, the daemon stays a child of the test and can be terminated at the
            // end. The socket's name is chosen by the daemon, so the address has to be read from
            // its output.
            bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
            QVERIFY(bus.waitForStarted());
            // The printed line also tells that the bus is up. It ends in a newline, which has to
            // be trimmed before the address is used.
            QTRY_VERIFY(bus.canReadLine());
            address = bus.readLine().trimmed();
        }
        const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Set before the store is built, because the address is looked up when the connection is
        // made. In the row without a bus it is empty.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Also runs when a failed check returns early. Being declared after the folder and the
        // process, it runs before either is destroyed. If the daemon was never started, the wait
        // returns at once.
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
            if (!previousRuntimeDir.isEmpty()) {
                qputenv("XDG_RUNTIME_DIR", previousRuntimeDir);
            }
            bus.terminate();
            bus.waitForFinished();
        });

        QElapsedTimer timer;
        timer.start();
        {
            StoreProcess store(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 10s);
            store.write(QStringLiteral("access_token"), QStringLiteral("tok"));
        }
        // The keyring's limit is 10 s, so waiting it out even once would overrun the 2 s allowed
        // here.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("secure_store.key"))));
        // The file names its key's home, so a later start reads it without asking the keyring.
        QCOMPARE(StoreProcess(dir.path(), plugins::StoreKeySource::KeyringOrKeyFile, 10s)
                     .read(QStringLiteral("access_token"))
                     .toString(),
                 QStringLiteral("tok"));
    }

    void theStoreOptionsComeFromTheCommandLine_data()
    {
        using plugins::StoreKeySource;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory"); // "" = the per-user default
        QTest::addColumn<StoreKeySource>("keySource");
        QTest::addColumn<QString>("refusedOption"); // "" = accepted
        const QString absolute = QStringLiteral("/tmp/zembrel-profile");
        const QString dirOption = QStringLiteral("--secure-store-dir");
        const QString keyOption = QStringLiteral("--secure-store-key");
        // An option that belongs to someone else is passed over without an error, and the defaults
        // stay.
        QTest::newRow("absent") << QStringList{QStringLiteral("--log")} << QString() << StoreKeySource::KeyringOrKeyFile
                                << QString();
        // A profile of its own never shares the installed client's keyring entry.
        QTest::newRow("a folder keeps its key beside it")
            << QStringList{dirOption + QLatin1Char('=') + absolute} << absolute << StoreKeySource::KeyFile << QString();
        // An explicit key home wins over the one that a folder implies.
        QTest::newRow("a folder with the keyring asked for")
            << QStringList{dirOption + QLatin1Char('=') + absolute, keyOption + QStringLiteral("=keyring")} << absolute
            << StoreKeySource::KeyringOrKeyFile << QString();
        QTest::newRow("the key file without a folder")
            << QStringList{keyOption + QStringLiteral("=file")} << QString() << StoreKeySource::KeyFile << QString();
        // Resolved against the working directory: started in /tmp, "profile" becomes /tmp/profile.
        QTest::newRow("relative is made absolute")
            << QStringList{dirOption + QStringLiteral("=profile")}
            << QDir::current().absoluteFilePath(QStringLiteral("profile")) << StoreKeySource::KeyFile << QString();
        // In the refused rows the folder and key source are fillers, as the test compares them
        // only when parsing succeeds.
        QTest::newRow("no folder") << QStringList{dirOption} << QString() << StoreKeySource::KeyFile << dirOption;
        QTest::newRow("empty folder") << QStringList{dirOption + QLatin1Char('=')} << QString()
                                      << StoreKeySource::KeyFile << dirOption;
        // A repeated option is an error; neither the first nor the last value wins.
        QTest::newRow("folder twice") << QStringList{dirOption + QStringLiteral("=/a"),
                                                     dirOption + QStringLiteral("=/b")}
                                      << QString() << StoreKeySource::KeyFile << dirOption;
        QTest::newRow("unknown key home")
            << QStringList{keyOption + QStringLiteral("=cloud")} << QString() << StoreKeySource::KeyFile << keyOption;
        QTest::newRow("key home twice") << QStringList{keyOption + QStringLiteral("=file"),
                                                       keyOption + QStringLiteral("=keyring")}
                                        << QString() << StoreKeySource::KeyFile << keyOption;
        // "--secure-store-dir" is a prefix of this option, so matching by prefix alone would
        // wrongly take it for the folder.
        QTest::newRow("a longer option is not this one") << QStringList{QStringLiteral("--secure-store-directory=/a")}
                                                         << QString() << StoreKeySource::KeyringOrKeyFile << QString();
    }

    void theStoreOptionsComeFromTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, directory);
        QFETCH(plugins::StoreKeySource, keySource);
        QFETCH(QString, refusedOption);
        const auto parsed = plugins::parseSecureStorageArguments(arguments);
        // A row expects success exactly when it names no refused option.
        QCOMPARE(parsed.ok(), refusedOption.isEmpty());
        if (parsed.ok()) {
            QCOMPARE(parsed.value->directory, directory);
            QCOMPARE(parsed.value->keySource, keySource);
        } else {
            // The message has to name the option at fault, so that the user knows which one to
            // correct.
            QVERIFY2(parsed.error.contains(refusedOption), qPrintable(parsed.error));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureStoragePlugin)
#include "tst_plugin_secure_storage.moc"
