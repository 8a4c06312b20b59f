/*
 * Loads flag pictures from a local backend and checks the disk cache behind the loader: reuse of a
 * stored picture, replacement of a damaged one, the size bound and the handling of failures. Each
 * test gets its own backend and temporary folder. Loaders made by loader() share that folder, so a
 * later one finds what an earlier one stored, and downloadsOf() tells from the backend's side
 * whether the cache or the network answered. The last test takes the route through a QML Image.
 */
#include "app/servers/network_image_loader.h"
#include "app/servers/network_image_provider.h"
#include "support/backend_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using servers::NetworkImageLoader;
using testsupport::await;

namespace {

const QSize kFlagSize(36, 24);

// Counts the files directly inside the folder, not those in subfolders. A folder that does not
// exist gives 0.
qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::Files)) {
        total += entry.size();
    }
    return total;
}

} // namespace

class NetworkImagesTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_cacheDir;

    NetworkImageLoader loader(qint64 maxBytes = 1024 * 1024) const
    {
        return NetworkImageLoader({.cacheDirectory = m_cacheDir->path(), .maxCacheBytes = maxBytes, .timeLimit = 3s});
    }

    QUrl flag(const char *code) const
    {
        return m_backend->url(QStringLiteral("/flags/%1.svg").arg(QLatin1String(code)));
    }

    std::size_t downloadsOf(const char *code) const
    {
        return m_backend->server().requests("GET", "/flags/" + std::string(code) + ".svg").size();
    }

private slots:
    void init()
    {
        m_backend = std::make_unique<testsupport::BackendFixture>();
        m_cacheDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_cacheDir->isValid());
    }

    void cleanup()
    {
        m_cacheDir.reset();
        m_backend.reset();
    }

    void downloadsOnceThenAnswersFromTheCache()
    {
        const NetworkImageLoader images = loader();
        const QImage first = await(images.load(flag("de"), kFlagSize));
        QVERIFY(!first.isNull());
        QCOMPARE(first.size(), kFlagSize);
        QVERIFY(QFile::exists(images.cache().filePathFor(flag("de"))));

        // A new loader and another size, yet still one download: the entry is found on disk rather
        // than in the first loader's memory, and it serves more than one size.
        const QImage again = await(loader().load(flag("de"), QSize(72, 48)));
        QCOMPARE(again.size(), QSize(72, 48));
        QCOMPARE(downloadsOf("de"), std::size_t(1));
    }

    void corruptEntryIsDroppedAndFetchedAgain()
    {
        const NetworkImageLoader images = loader();
        QVERIFY(!await(images.load(flag("fr"), kFlagSize)).isNull());
        QFile entry(images.cache().filePathFor(flag("fr")));
        QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Starts like a PNG file but cannot be decoded, so the damage shows when the entry is
        // decoded, not when it is opened.
        entry.write("\x89PNG broken beyond repair");
        entry.close();

        QVERIFY(!await(images.load(flag("fr"), kFlagSize)).isNull());
        QCOMPARE(downloadsOf("fr"), std::size_t(2));
        QVERIFY(!servers::decodeImage(images.cache().read(flag("fr")).value(), {}).isNull());
    }

    void cacheStaysWithinItsBound()
    {
        // Measures one stored flag and then clears the folder. If a flag took 1000 bytes, the
        // bound below would be 2000 + 500 = 2500, so storing four flags has to push out the
        // oldest.
        const NetworkImageLoader probe = loader();
        QVERIFY(!await(probe.load(flag("it"), kFlagSize)).isNull());
        const qint64 oneFlag = folderBytes(m_cacheDir->path());
        QVERIFY(oneFlag > 0);
        QVERIFY(QDir(m_cacheDir->path()).removeRecursively());

        // Room for about two flags.
        const NetworkImageLoader images = loader(oneFlag * 2 + oneFlag / 2);
        for (const char *code : {"at", "be", "ch", "dk"}) {
            QVERIFY(!await(images.load(flag(code), kFlagSize)).isNull());
            QTest::qWait(20); // distinct modification times
        }
        QVERIFY(folderBytes(m_cacheDir->path()) <= oneFlag * 2 + oneFlag / 2);
        QVERIFY(QFile::exists(images.cache().filePathFor(flag("dk"))));
        QVERIFY(!QFile::exists(images.cache().filePathFor(flag("at"))));
    }

    void failuresGiveANullImageAndCacheNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not found") << QStringLiteral("/flags/nope.svg");
        QTest::newRow("not a picture") << QStringLiteral("/ip");
    }

    void failuresGiveANullImageAndCacheNothing()
    {
        QFETCH(QString, path);
        const NetworkImageLoader images = loader();
        // A failed load ends in a null image, not in an exception, and must leave no file that a
        // later load could take for a picture.
        QVERIFY(await(images.load(m_backend->url(path), kFlagSize)).isNull());
        QCOMPARE(folderBytes(m_cacheDir->path()), 0);
    }

    void qmlImageLoadsThroughTheProvider()
    {
        QQmlEngine engine;
        servers::installNetworkImages(engine, {.cacheDirectory = m_cacheDir->path(), .maxCacheBytes = 1 << 20});
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { sourceSize.width: 36; sourceSize.height: 24 }", QUrl());
        // Declared after the engine so that it is destroyed before it.
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        image->setProperty("source", servers::networkImageSource(flag("es").toString()));
        // Loading runs asynchronously, so the status is polled until it changes or the macro times
        // out.
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("sourceSize").toSize(), kFlagSize);
        QCOMPARE(downloadsOf("es"), std::size_t(1));
        QCOMPARE(servers::networkImageSource(QString()), QString());
    }
};

// A Qt Quick Image needs a GUI application, which the guiless main would not provide.
QTEST_MAIN(NetworkImagesTest)
#include "tst_network_images.moc"
