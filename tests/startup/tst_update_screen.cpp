/*
 * Checks how the update screen turns a map of route arguments into a download link, texts and ways
 * to leave it. The window tests share one temporary profile and one configuration, which
 * initTestCase must fill before an AppWindow is built from them. Where the download button is
 * clicked, the link launcher is replaced by a recorder, so a test can compare the addresses that
 * were asked for. The optional-update tests push the screen over the sign-in route and await its
 * answer, which tells a skip from going back.
 */
#include "app/startup/update_view_model.h"
#include "app/ui/routes.h"
#include "engine/channel_names.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "support/screen_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using screentest::AppWindow;
using screentest::checkControl;

namespace {

// The versions go in without a prefix and the screen adds it: "1.3.0" here is expected as "v1.3.0"
// in the optional-update test.
QVariantMap updateArguments(bool forced, const QString &downloadUrl)
{
    return {{"latestVersion", "1.3.0"},
            {"currentVersion", "1.2.7"},
            {"downloadUrl", downloadUrl},
            {"message", ""},
            {"forced", forced}};
}

// The URL launcher of `app` opens nothing: it writes each address into `opened`.
void recordOpenedLinks(AppWindow &app, QList<QUrl> &opened)
{
    // The handler keeps a reference to `opened`, so that list must exist for as long as a link can
    // still be opened.
    auto launcher = app.ui.plugins.registrarFor(QLatin1String(engine::channels::kUrlLauncher));
    plugins::registerUrlLauncherPlugin(launcher, [&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
}

// Stores the result before raising the flag, so a test that has seen `closed` may read `answer` at
// once. The task is taken by value and lives in the coroutine's frame; the two pointers must stay
// valid until the screen closes.
QCoro::Task<> keepAnswer(QCoro::Task<QVariant> closing, QVariant *answer, bool *closed)
{
    *answer = co_await std::move(closing);
    *closed = true;
}

} // namespace

class UpdateScreenTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots and skips them all if it fails.
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        m_config = screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    void theDownloadLinkIsTheWebAddressBeforeTheFirstSpace_data()
    {
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << "https://zembrelvpn.com/download"
                               << "https://zembrelvpn.com/download";
        // Cut at the first space, "…/win.exe (64-bit) now" gives "…/win.exe".
        QTest::newRow("words after it") << "https://zembrelvpn.com/d/win.exe (64-bit) now"
                                        << "https://zembrelvpn.com/d/win.exe";
        QTest::newRow("http") << "http://example.com/x"
                              << "http://example.com/x";
        // QUrl lower-cases the scheme while parsing, hence the different spelling in the result.
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/x"
                                           << "https://example.com/x";
        QTest::newRow("empty") << ""
                               << "";
        // The first space is at index 0, so no text stands before it.
        QTest::newRow("leading space") << " https://example.com/x"
                                       << "";
        QTest::newRow("mail") << "mailto:support@zembrelvpn.com"
                              << "";
        // Opening such an address would start something on the local machine instead of a web
        // page.
        QTest::newRow("file") << "file:///usr/bin/sh"
                              << "";
        QTest::newRow("custom scheme") << "zembrel://update"
                                       << "";
        // The part before the first space is "download", which has no scheme.
        QTest::newRow("no address") << "download it from the store"
                                    << "";
    }

    void theDownloadLinkIsTheWebAddressBeforeTheFirstSpace()
    {
        QFETCH(QString, downloadUrl);
        QFETCH(QString, link);
        QCOMPARE(startup::UpdateViewModel::downloadLink(downloadUrl).toString(), link);
    }

    void aForcedUpdateCannotBeLeft()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QList<QUrl> opened;
        recordOpenedLinks(app, opened);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn));
        app.navigator().replaceAll(QLatin1String(ui::routes::kUpdate),
                                   updateArguments(true, QStringLiteral("ftp://zembrelvpn.com/app.exe")));
        // The route is shown asynchronously. The plain checks below depend on this wait: a missing
        // skip button would prove nothing while the screen is still empty.
        QTRY_VERIFY(app.shows(QStringLiteral("updateNow")));

        checkControl(app, QStringLiteral("updateNow"), QStringLiteral("Update Now"), QAccessible::Button);
        QCOMPARE(app.textOf(QStringLiteral("updateTitle")), QStringLiteral("Update Required"));
        QVERIFY(!app.shows(QStringLiteral("updateSkip")));
        QCOMPARE(app.textOf(QStringLiteral("updateFooter")), QStringLiteral("You need to update to continue"));
        QCOMPARE(
            app.textOf(QStringLiteral("updateMessage")),
            QStringLiteral("A new version of Zembrel VPN is available.\nPlease update to continue using the app."));

        // Not a web address: "Update Now" does nothing. Escape does not go back.
        app.click(QStringLiteral("updateNow"));
        QTest::keyClick(&app.ui.window, Qt::Key_Escape);
        // That nothing happens cannot be polled for, so the click and the key press get 100 ms to
        // show an effect before the checks.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("update"));
    }

    void anOptionalUpdateOpensTheDownloadAndCanBeSkipped()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QList<QUrl> opened;
        recordOpenedLinks(app, opened);
        // Sign-in lies under the pushed screen, so closing that screen has a route to return to.
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn));
        QVariant answer;
        bool closed = false;
        // A QCoro task starts at once, so the push has already been made when this line ends; the
        // coroutine then stays suspended until the screen closes.
        QCoro::Task<> waiting = keepAnswer(
            app.navigator().push(QLatin1String(ui::routes::kUpdate),
                                 updateArguments(false, m_backend.url("/download/windows").toString() + " (Windows)")),
            &answer, &closed);
        QTRY_VERIFY(app.shows(QStringLiteral("updateSkip")));
        checkControl(app, QStringLiteral("updateSkip"), QStringLiteral("Skip for now"), QAccessible::Button);
        QCOMPARE(app.textOf(QStringLiteral("updateTitle")), QStringLiteral("Update Available"));
        QCOMPARE(app.textOf(QStringLiteral("updateLatestVersion")), QStringLiteral("v1.3.0"));
        QCOMPARE(app.textOf(QStringLiteral("updateFooter")), QStringLiteral("You can update later from the store"));

        app.click(QStringLiteral("updateNow"));
        // The argument ended in " (Windows)", which the link must have lost. Comparing the whole
        // list also shows that one click opens one address.
        QTRY_COMPARE(opened, QList<QUrl>{m_backend.url("/download/windows")});
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("update")); // the screen stays

        app.click(QStringLiteral("updateSkip"));
        QTRY_VERIFY(closed);
        // A skip answers true, while Escape leaves an invalid QVariant; the caller of push can
        // tell the two apart only by this value.
        QCOMPARE(answer, QVariant(true));
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("signIn"));
    }

    void anOptionalUpdateMayBeLeftWithEscape()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        app.navigator().replaceAll(QLatin1String(ui::routes::kSignIn));
        // Starts as a valid value, so the invalid one expected at the end must have been written
        // by keepAnswer.
        QVariant answer = QStringLiteral("untouched");
        bool closed = false;
        QCoro::Task<> waiting =
            keepAnswer(app.navigator().push(QLatin1String(ui::routes::kUpdate), updateArguments(false, QString())),
                       &answer, &closed);
        QTRY_VERIFY(app.shows(QStringLiteral("updateSkip")));
        QTest::keyClick(&app.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(closed);
        QVERIFY(!answer.isValid()); // going back is no "skip"
        QCOMPARE(app.navigator().currentRoute(), QStringLiteral("signIn"));
    }

private:
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    testsupport::BackendFixture m_backend;
};

// Windows and key events need a GUI application object, which this macro creates.
QTEST_MAIN(UpdateScreenTest)
#include "tst_update_screen.moc"
