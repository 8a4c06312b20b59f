/*
 * Tests which links the URL launcher channel agrees to open and what it answers when opening
 * fails. Each test registers the plug-in with a fresh registry and hands it a lambda in place of
 * the system's link opener, so no program is started and the lambda's return value plays the
 * system's answer. Requests then go through the channel by operation name, and their tasks are
 * awaited.
 */
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/url_launcher_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "support/test_support.h"

#include <QTest>

using testsupport::await;

class UrlLauncherPluginTest final : public QObject {
    Q_OBJECT
private slots:
    void onlyWebAndMailLinksAreOpened_data()
    {
        QTest::addColumn<QString>("url");
        // The answer expected from both the question and the launch itself.
        QTest::addColumn<bool>("launchable");
        QTest::newRow("https") << "https://zembrel.example/download/1.2.8" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/privacy" << true;
        QTest::newRow("mail") << "mailto:support@zembrel.example" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "download/1.2.8" << false;
        QTest::newRow("local file") << "file:///usr/bin/xterm" << false;
        QTest::newRow("custom scheme") << "steam://run/1" << false;
        // The scheme is allowed here but the host is empty, so checking the scheme alone would let
        // this link through.
        QTest::newRow("web without host") << "https:///path" << false;
        QTest::newRow("mail without address") << "mailto:" << false;
        QTest::newRow("text with spaces") << "https://zembrel.example/a b" << false;
    }

    void onlyWebAndMailLinksAreOpened()
    {
        QFETCH(QString, url);
        QFETCH(bool, launchable);
        QList<QUrl> opened;
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("url_launcher"));
        plugins::registerUrlLauncherPlugin(registrar, [&opened](const QUrl &link) {
            opened.append(link);
            return true;
        });
        engine::Channel *channel = registry.channel(QLatin1String(engine::channels::kUrlLauncher));
        const QVariantMap arguments{{engine::channels::url_launcher::kUrlKey, url}};

        QCOMPARE(await(channel->invoke(engine::channels::url_launcher::kCanLaunch, arguments)).toBool(), launchable);
        QCOMPARE(await(channel->invoke(engine::channels::url_launcher::kLaunch, arguments)).toBool(), launchable);
        // Both operations ran on the same link, so exactly one entry shows that the launch opened
        // it and that merely asking did not. A refused link must never reach the opener.
        QCOMPARE(opened.size(), launchable ? 1 : 0);
        if (launchable) {
            QCOMPARE(opened.first(), QUrl(url));
        }
    }

    void aRefusalOfTheSystemIsReported()
    {
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("url_launcher"));
        // The link itself is acceptable, so the false answer can only come from the opener. It
        // arrives as a result, not as an exception.
        plugins::registerUrlLauncherPlugin(registrar, [](const QUrl &) { return false; });
        const QVariantMap arguments{{engine::channels::url_launcher::kUrlKey, "https://zembrel.example"}};
        QVERIFY(!await(registry.channel(QLatin1String(engine::channels::kUrlLauncher))
                           ->invoke(engine::channels::url_launcher::kLaunch, arguments))
                     .toBool());
    }

    void unknownOperationsFail()
    {
        engine::PluginRegistry registry;
        auto registrar = registry.registrarFor(QStringLiteral("url_launcher"));
        plugins::registerUrlLauncherPlugin(registrar, [](const QUrl &) { return true; });
        // The opener would succeed, so the failure comes from the operation name, and the error
        // must travel through the task out of await.
        QVERIFY_THROWS_EXCEPTION(
            engine::ChannelError,
            await(registry.channel(QLatin1String(engine::channels::kUrlLauncher))->invoke("open")));
    }
};

QTEST_MAIN(UrlLauncherPluginTest)
#include "tst_url_launcher_plugin.moc"
