/*
 * Checks the preferences storage at three levels: the store that saves typed values, the load
 * function that reads them back, and the opener that shares one load among its callers. A store
 * does not read its file when built; it is given its starting values, so the tests pass either an
 * empty object or the result of load for the same path. Setters change the values in memory first
 * and return a task for the save, which must be awaited before the disk is inspected. The opener
 * tests put a loader of their own in place of the disk, to decide when a load ends and how.
 */
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_file.h"
#include "app/storage/preferences_opener.h"
#include "app/storage/preferences_store.h"
#include "engine/async.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;
using storage::PreferencesStore;
using testsupport::await;

namespace {
// Ends the program on failure: QVERIFY contains a plain `return;` and cannot be used in a function
// that returns a value.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write the fixture");
    }
    // The QFile destructor flushes and closes the file on return, so the caller finds the whole
    // content on disk.
    return path;
}

// A loader that counts its calls and finishes only when the test lets it.
struct ControlledLoader {
    // Both members are shared pointers because the opener keeps its own copy of the loader; the
    // count and the gate seen by the test must be the ones that copy uses.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<engine::SharedCompletion<QJsonObject>> gate =
        std::make_shared<engine::SharedCompletion<QJsonObject>>();

    storage::PreferencesOpener::Loader loader() const
    {
        return [calls = calls, gate = gate](QString) -> QCoro::Task<QJsonObject> {
            // Counted before the first suspension, so a test can check the number right after
            // open(), while the load is still held at the gate.
            ++*calls;
            co_return co_await gate->wait();
        };
    }
};
} // namespace

class PreferencesTest final : public QObject {
    Q_OBJECT
private slots:
    void valuesOfEveryTypeSurviveARestart()
    {
        QTemporaryDir dir;
        // The "nested" folder does not exist yet, so the first save has to create it.
        const QString path = dir.filePath(QStringLiteral("nested/preferences.json"));
        {
            PreferencesStore store(path, {});
            await(store.setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
            // The value is 2^53 + 1. As a double it would become 9'007'199'254'740'992, so the
            // file must not hold it as a floating-point number.
            await(store.setInt(QStringLiteral("current_vps_server_id"),
                               9'007'199'254'740'993)); // beyond a double's precision
            await(store.setBool(QStringLiteral("auto_connect"), true));
            await(store.setStringList(QStringLiteral("favorite_server_ids"),
                                      {QStringLiteral("3"), QStringLiteral("17")}));
        }
        // The first store is gone by now, so these values can only come from the file.
        PreferencesStore reopened(path, storage::preferences_file::load(path));
        QCOMPARE(reopened.getString(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(reopened.getInt(QStringLiteral("current_vps_server_id")),
                 std::optional<qint64>(9'007'199'254'740'993));
        QCOMPARE(reopened.getBool(QStringLiteral("auto_connect")), std::optional<bool>(true));
        QCOMPARE(reopened.getStringList(QStringLiteral("favorite_server_ids")),
                 std::optional<QStringList>({QStringLiteral("3"), QStringLiteral("17")}));
        // A key that was never written reads as no value, not as an error or an empty string.
        QVERIFY(!reopened.getString(QStringLiteral("email")).has_value());
    }

    void writesAreVisibleAtOnceAndRemovalIsSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        PreferencesStore store(path, {});
        auto pending = store.setString(QStringLiteral("email"), QStringLiteral("ana@example.com"));
        // Read before the save is awaited: the setter must have updated the memory already when it
        // returned its task.
        QCOMPARE(store.getString(QStringLiteral("email")), std::optional<QString>(QStringLiteral("ana@example.com")));
        await(std::move(pending));
        await(store.remove(QStringLiteral("email")));
        await(store.remove(QStringLiteral("never_written"))); // removing an absent key is no error
        QVERIFY(!store.contains(QStringLiteral("email")));
        // A second store built from the file shows that the removal reached the disk and not just
        // the memory.
        QVERIFY(!PreferencesStore(path, storage::preferences_file::load(path)).contains(QStringLiteral("email")));
    }

    void savingReplacesTheFileWithoutLeavingTemporaries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        PreferencesStore store(path, {});
        // The first round creates the file and the other four replace it, so leftovers of either
        // path would appear in the listing.
        for (int i = 0; i < 5; ++i) {
            await(store.setInt(QStringLiteral("last_server_index"), i));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
    }

    // The file names the user and their devices; one written by an older version with the
    // default mode is made private at the next save.
    void onlyTheOwnerCanReadTheFile_data()
    {
        QTest::addColumn<bool>("existedReadableByAll");
        QTest::newRow("new file") << false;
        QTest::newRow("file readable by everyone") << true;
    }

    void onlyTheOwnerCanReadTheFile()
    {
        QFETCH(bool, existedReadableByAll);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        if (existedReadableByAll) {
            writeFile(dir, "{}");
            // Sets the mode explicitly, because the mode of a newly created file depends on the
            // umask of the process running the test.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        PreferencesStore store(path, {});
        await(store.setString(QStringLiteral("email"), QStringLiteral("ana@example.com")));
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        // The mask drops the file type bits: a regular file with mode 0100600 gives 0600.
        QCOMPARE(status.st_mode & 0777, 0600U);
    }

    // The text "true" is not converted to a bool. A present value of another type throws, unlike
    // an absent key, which reads as no value.
    void readingWithTheWrongTypeIsAnError()
    {
        QTemporaryDir dir;
        PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")), {});
        await(store.setString(QStringLiteral("auto_connect"), QStringLiteral("true")));
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError, (void)store.getBool(QStringLiteral("auto_connect")));
    }

    void unreadableFileIsMovedAsideAndTheStoreStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows fail at successive stages: text cut off in mid-object, valid JSON with an array
        // as root, an object with a format other than 1, and an "int" entry whose text is no
        // number. In the last one a single bad entry condemns the whole file.
        QTest::newRow("not JSON") << QByteArray("{\"format\":1,\"values\":{\"theme_mode\":");
        QTest::newRow("wrong root") << QByteArray("[1,2,3]");
        QTest::newRow("unknown format") << QByteArray(R"({"format":7,"values":{}})");
        QTest::newRow("malformed entry") << QByteArray(
            R"({"format":1,"values":{"last_server_index":{"type":"int","value":"x1"}}})");
    }

    void unreadableFileIsMovedAsideAndTheStoreStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content);
        // load reports no error here: it renames the file itself and returns an empty object.
        QVERIFY(storage::preferences_file::load(path).isEmpty());
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // One file means the original name is free again, so the next save cannot overwrite the
        // damaged content.
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(QLatin1String("preferences.json.corrupt-")), qPrintable(files.first()));
        QFile aside(dir.filePath(files.first()));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content); // kept byte for byte for whoever investigates
    }

    void cacheFreshnessBoundary_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("fresh");
        // An entry is fresh while its age is strictly below the maximum. Five minutes are 300'000
        // ms, so that age is already stale and 299'999 is not.
        QTest::newRow("exactly the maximum age") << qint64(300'000) << false;
        QTest::newRow("a millisecond younger") << qint64(299'999) << true;
        QTest::newRow("much older") << qint64(86'400'000) << false;
        // A stamp one minute ahead has the age -60'000, which is below the maximum and so counts
        // as fresh.
        QTest::newRow("in the future") << qint64(-60'000) << true;
    }

    void cacheFreshnessBoundary()
    {
        QFETCH(qint64, age);
        QFETCH(bool, fresh);
        QTemporaryDir dir;
        PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")), {});
        const qint64 now = 1'765'000'000'000;
        // With a fixed clock the age is exact to the millisecond. For the age 299'999 the stored
        // stamp is 1'764'999'700'001; a running clock would push that row over the limit.
        store.setClock([now] { return now; });
        await(store.setInt(QLatin1String(storage::keys::kUserDataFetchedAt), now - age));
        QCOMPARE(store.isCacheFresh(QLatin1String(storage::keys::kUserDataFetchedAt), 5min), fresh);
    }

    void cacheFreshnessOfAbsentAndOutOfRangeStamps()
    {
        QTemporaryDir dir;
        PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")), {});
        // Without a stamp the cache is merely not fresh; only a stamp that is present but out of
        // range throws.
        QVERIFY(!store.isCacheFresh(QLatin1String(storage::keys::kUserDataFetchedAt), 5min));
        // This is 100'000'000 days of 86'400'000 ms, plus one millisecond.
        await(store.setInt(QLatin1String(storage::keys::kUserDataFetchedAt), 8'640'000'000'000'001));
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError,
                                 (void)store.isCacheFresh(QLatin1String(storage::keys::kUserDataFetchedAt), 5min));
    }

    void concurrentOpensShareOneLoad()
    {
        ControlledLoader control;
        QTemporaryDir dir;
        storage::PreferencesOpener opener([path = dir.filePath(QStringLiteral("p.json"))] { return path; },
                                          control.loader());
        auto first = engine::share(opener.open());
        auto second = engine::share(opener.open());
        // Both opens are under way and the gate is still shut, so the second must have joined the
        // first load.
        QCOMPARE(*control.calls, 1);
        control.gate->complete(QJsonObject{});
        PreferencesStore *a = await(first.wait());
        PreferencesStore *b = await(second.wait());
        // Both callers get the same store. Two stores over one file would each save their own set
        // of values.
        QCOMPARE(a, b);
        // An open after the load has ended also returns that store, and the count below stays at
        // 1.
        QCOMPARE(await(opener.open()), a);
        QCOMPARE(*control.calls, 1);
    }

    void aFailedLoadReachesEveryWaiterAndTheNextOpenRetries()
    {
        ControlledLoader control;
        QTemporaryDir dir;
        storage::PreferencesOpener opener([path = dir.filePath(QStringLiteral("p.json"))] { return path; },
                                          control.loader());
        auto first = engine::share(opener.open());
        auto second = engine::share(opener.open());
        // Both opens wait on the same load, so this one failure has to be delivered twice.
        control.gate->fail(std::make_exception_ptr(storage::PreferencesError(QStringLiteral("disk unavailable"))));
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError, await(first.wait()));
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError, await(second.wait()));

        *control.gate = engine::SharedCompletion<QJsonObject>();
        // The new completion was assigned through the existing shared pointer, so the loader the
        // opener already holds waits on it. Otherwise the retry would meet the old failure again.
        auto retry = engine::share(opener.open());
        // The two failed opens made one call and the retry makes the second, so a failed load is
        // not remembered.
        QCOMPARE(*control.calls, 2);
        control.gate->complete(QJsonObject{});
        QVERIFY(await(retry.wait()) != nullptr);
    }

    void aLoadThatFailsAtOnceIsAlsoRetried()
    {
        auto calls = std::make_shared<int>(0);
        storage::PreferencesOpener opener([] { return QStringLiteral("unused"); },
                                          [calls](QString) -> QCoro::Task<QJsonObject> {
                                              // The first call throws before any suspension, so
                                              // the failure arises while open() is still starting
                                              // the load and not later, as with the gate. The
                                              // opener must drop the failed load in this order of
                                              // events too.
                                              if (++*calls == 1) {
                                                  throw storage::PreferencesError(QStringLiteral("locked"));
                                              }
                                              co_return QJsonObject{};
                                          });
        QVERIFY_THROWS_EXCEPTION(storage::PreferencesError, await(opener.open()));
        QVERIFY(await(opener.open()) != nullptr);
        QCOMPARE(*calls, 2);
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
