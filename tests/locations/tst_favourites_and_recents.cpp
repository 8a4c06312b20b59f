/*
 * Checks the favourite and recent location lists against a preferences store kept in a temporary
 * folder. The folder is set before anything here opens the store, and both keys are removed before
 * each test. A test then builds its own lists object, waits for its load, and compares the lists
 * in memory or the strings in the store with what it expects. Ids are integers in the lists and
 * decimal text in the store.
 */
#include "app/locations/favourites_and_recents.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_file.h"
#include "app/storage/preferences_store.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using locations::FavouritesAndRecents;
using testsupport::await;

namespace {

const QString kFavourites = QLatin1String(storage::keys::kFavoriteServerIds);
const QString kRecents = QLatin1String(storage::keys::kRecentServerIds);

storage::PreferencesStore &preferences() { return *await(storage::PreferencesStore::open()); }

// A missing key reads as the single entry <absent>, so a comparison can tell it from a stored
// empty list.
QStringList stored(const QString &key)
{
    return preferences().getStringList(key).value_or(QStringList{QStringLiteral("<absent>")});
}

} // namespace

class FavouritesAndRecentsTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        storage::preferences_file::useFolder(m_dataDir.path());
    }

    void init()
    {
        await(preferences().remove(kFavourites));
        await(preferences().remove(kRecents));
    }

    // Entries that are not whole numbers are dropped and the rest keep their order: 7, x1, 3 and
    // an empty text give 7, 3. A sign is accepted, so -2 stays while 4.5 goes.
    void loadDropsWhatIsNotANumber()
    {
        await(preferences().setStringList(
            kFavourites, {QStringLiteral("7"), QStringLiteral("x1"), QStringLiteral("3"), QStringLiteral("")}));
        await(
            preferences().setStringList(kRecents, {QStringLiteral("12"), QStringLiteral("4.5"), QStringLiteral("-2")}));
        FavouritesAndRecents lists;
        // Attached before the load, so it sees that the two lists together cause one signal, not
        // one each.
        QSignalSpy redraws(&lists, &FavouritesAndRecents::changed);
        await(lists.load());
        QCOMPARE(lists.favourites(), (QList<qint64>{7, 3}));
        QCOMPARE(lists.recents(), (QList<qint64>{12, -2}));
        QCOMPARE(redraws.size(), 1);
    }

    void loadWithNothingStored()
    {
        FavouritesAndRecents lists;
        await(lists.load());
        QVERIFY(lists.favourites().isEmpty());
        QVERIFY(lists.recents().isEmpty());
    }

    void toggleTwiceRestoresAndStoresAgain()
    {
        await(preferences().setStringList(kFavourites, {QStringLiteral("5")}));
        FavouritesAndRecents lists;
        await(lists.load());

        // The task is kept without awaiting it, which lets the next line look at the list while
        // the write may still be pending. Tasks can only be moved, hence the std::move below.
        QCoro::Task<> adding = lists.toggleFavourite(9);
        QVERIFY(lists.isFavourite(9)); // the heart changes before the write completes
        await(std::move(adding));
        QCOMPARE(stored(kFavourites), (QStringList{QStringLiteral("5"), QStringLiteral("9")}));

        await(lists.toggleFavourite(9));
        QVERIFY(!lists.isFavourite(9));
        QCOMPARE(lists.favourites(), (QList<qint64>{5}));
        QCOMPARE(stored(kFavourites), (QStringList{QStringLiteral("5")}));
    }

    void recentsMoveToTheFrontWithoutDuplicates()
    {
        FavouritesAndRecents lists;
        await(lists.load());
        // The list grows to 3, 2, 1; recording 2 again moves it to the front and leaves 2, 3, 1.
        for (const qint64 id : {1, 2, 3, 2}) {
            await(lists.recordRecent(id));
        }
        QCOMPARE(lists.recents(), (QList<qint64>{2, 3, 1}));
        QCOMPARE(stored(kRecents), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    }

    void recentsKeepTheNewestTwelve()
    {
        FavouritesAndRecents lists;
        await(lists.load());
        // One more id than the list holds: 13 ends up first, 1 falls off, and 2 is the oldest one
        // left.
        for (qint64 id = 1; id <= 13; ++id) {
            await(lists.recordRecent(id));
        }
        QCOMPARE(lists.recents().size(), FavouritesAndRecents::kMaxRecents);
        QCOMPARE(lists.recents().first(), 13);
        QVERIFY(!lists.recents().contains(1));
        QCOMPARE(stored(kRecents).size(), FavouritesAndRecents::kMaxRecents);
        QCOMPARE(stored(kRecents).last(), QStringLiteral("2"));
    }

private:
    // A member, so the folder is deleted only after the last test has run.
    QTemporaryDir m_dataDir;
};

QTEST_GUILESS_MAIN(FavouritesAndRecentsTest)
#include "tst_favourites_and_recents.moc"
