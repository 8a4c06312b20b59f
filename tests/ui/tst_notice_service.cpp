/*
 * Checks the two kinds of feedback a NoticeService shows: notices with title, icon and accent, and
 * plain bar messages. Error texts go in as raw strings and must come out as classified notices, or
 * as nothing when no text is left. Other tests cover replacement, expiry, dismissal and the
 * signals that go with them. Those that wait for expiry first call shorten(), so that they finish
 * within a fraction of a second.
 */
#include "app/core/state_graph.h"
#include "app/ui/notice_service.h"

#include <QSignalSpy>
#include <QTest>

using ui::IconStyle;
using ui::Notice;
using ui::NoticeAccent;
using ui::NoticeService;

namespace {
// The waits below are derived from these values. Shorter ones would leave less room for a slow
// machine between "still visible" and "expired".
constexpr std::chrono::milliseconds kShortNotice{150};
constexpr std::chrono::milliseconds kShortMessage{250};

// Must run before the first notice or message is shown, so that its timer starts with the short
// duration.
void shorten(NoticeService &service)
{
    service.setTimings(ui::NoticeTimings{.notice = kShortNotice, .message = kShortMessage});
}

// Only the title varies, so two calls with the same title give equal notices.
Notice noticeNamed(const QString &title)
{
    return Notice{.iconName = QStringLiteral("wifi_off"),
                  .iconStyle = IconStyle::Rounded,
                  .title = title,
                  .message = QStringLiteral("Please check your internet connection"),
                  .accent = NoticeAccent::ErrorRed};
}
} // namespace

class NoticeServiceTest final : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw text with the title, icon, outline flag, accent and message expected
    // for it. The session row and the fallback row share the accent F44336, so title and icon are
    // what separate them.
    void errorTextsBecomeClassifiedNotices_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QString>("message");

        // The leading "Exception: " must be gone from the message, while the rest of the text
        // stays as it was.
        QTest::newRow("rate limit, prefix dropped") << "Exception: Too many requests. Please try again in 30 seconds."
                                                    << "Please Wait"
                                                    << "hourglass_top" << false << QColor(0xF3, 0xBB, 0x1C)
                                                    << "Too many requests. Please try again in 30 seconds.";
        QTest::newRow("server unavailable, outlined icon")
            << "This server is not available. Please choose another server."
            << "Server Unavailable"
            << "dns" << true << QColor(0xFF, 0x98, 0x00)
            << "This server is not available. Please choose another server.";
        QTest::newRow("session") << "Your session has expired. Please log in again."
                                 << "Signed Out"
                                 << "logout" << false << QColor(0xF4, 0x43, 0x36)
                                 << "Your session has expired. Please log in again.";
        // A text that matches no known case keeps its words but loses the blanks around it: "
        // Something odd  " becomes "Something odd".
        QTest::newRow("anything else") << "  Something odd  "
                                       << "Error"
                                       << "error_outline" << false << QColor(0xF4, 0x43, 0x36) << "Something odd";
    }

    void errorTextsBecomeClassifiedNotices()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(bool, outlined);
        QFETCH(QColor, accent);
        QFETCH(QString, message);

        // Declared before the service, which takes it by reference, so it is destroyed after it.
        core::StateGraph graph;
        NoticeService service(graph);
        service.showErrorNotice(errorText);
        QVERIFY(service.noticeVisible());
        QCOMPARE(service.noticeTitle(), title);
        QCOMPARE(service.noticeIcon(), icon);
        QCOMPARE(service.noticeIconOutlined(), outlined);
        QCOMPARE(service.noticeAccent(), accent);
        QCOMPARE(service.noticeMessage(), message);
    }

    // Three ways to end up with no text: none given, nothing after the prefix, and nothing but
    // blanks.
    void anEmptyErrorTextShowsNothing_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::newRow("empty") << QString();
        QTest::newRow("only the prefix") << QStringLiteral("Exception: ");
        QTest::newRow("blanks") << QStringLiteral("   ");
    }

    void anEmptyErrorTextShowsNothing()
    {
        QFETCH(QString, errorText);
        core::StateGraph graph;
        NoticeService service(graph);
        // The spy catches a notice that was shown and removed again at once, which the visibility
        // check alone would miss.
        QSignalSpy shown(&service, &NoticeService::noticeShown);
        service.showErrorNotice(errorText);
        QCOMPARE(shown.count(), 0);
        QVERIFY(!service.noticeVisible());
    }

    void aNewNoticeReplacesTheVisibleOneAndRestartsItsTime()
    {
        core::StateGraph graph;
        NoticeService service(graph);
        shorten(service);
        service.showNotice(noticeNamed(QStringLiteral("First")));
        // 150 * 2 / 3 is 100 ms, so the second notice arrives while the first still has 50 ms
        // left.
        QTest::qWait(int(kShortNotice.count() * 2 / 3));
        service.showNotice(noticeNamed(QStringLiteral("Second")));
        QCOMPARE(service.currentNotice()->title, QStringLiteral("Second"));

        // The first notice's time has passed; the second keeps its own full duration.
        QTest::qWait(int(kShortNotice.count() * 2 / 3));
        // About 200 ms have passed since the first notice, beyond its 150, but only 100 since the
        // second. A timer that was not restarted would have hidden it by now.
        QVERIFY(service.noticeVisible());
        // The second notice is due about 50 ms from here; the limit of 1000 ms only leaves room
        // for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!service.noticeVisible(), 1000);
    }

    void theCloseButtonDismissesAtOnce()
    {
        core::StateGraph graph;
        NoticeService service(graph);
        QSignalSpy changes(&service, &NoticeService::noticeChanged);
        service.showNotice(QStringLiteral("block"), QStringLiteral("Access Denied"), QStringLiteral("Blocked"),
                           NoticeAccent::ErrorRed);
        service.dismissNotice();
        QVERIFY(!service.currentNotice());
        // One change for showing and one for dismissing. The second dismissal finds nothing
        // visible and must not emit a third.
        QCOMPARE(changes.count(), 2);
        service.dismissNotice();
        QCOMPARE(changes.count(), 2);
    }

    // Showing an equal notice again must not be swallowed as "no change": the signal fires twice
    // and the serial rises by 2, which lets a listener tell the repeats apart.
    void eachNoticeCountsEvenWhenEqual()
    {
        core::StateGraph graph;
        NoticeService service(graph);
        QSignalSpy shown(&service, &NoticeService::noticeShown);
        const int serialBefore = service.noticeSerial();
        service.showNotice(noticeNamed(QStringLiteral("Same")));
        service.showNotice(noticeNamed(QStringLiteral("Same")));
        QCOMPARE(shown.count(), 2);
        QCOMPARE(service.noticeSerial(), serialBefore + 2);
    }

    void messagesReplaceEachOtherAndExpire()
    {
        core::StateGraph graph;
        NoticeService service(graph);
        shorten(service);
        service.showMessage(QStringLiteral("Please select a server first"));
        service.showMessage(QStringLiteral("Failed to save consent: disk full"), true);
        // Compares text and error flag together, so a replacement that kept the first message's
        // flag would fail.
        QCOMPARE(*service.currentMessage(),
                 ui::BarMessage({.text = QStringLiteral("Failed to save consent: disk full"), .isError = true}));
        // The message expires after the 250 ms set by shorten(), and its text must then be empty
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(!service.messageVisible(), 1000);
        QCOMPARE(service.messageText(), QString());
    }

    // Dismissing the message must leave the notice alone. The event loop does not run between
    // these calls, so the normal, longer timings do not matter here.
    void noticesAndMessagesAreIndependent()
    {
        core::StateGraph graph;
        NoticeService service(graph);
        service.showNotice(noticeNamed(QStringLiteral("No Internet")));
        service.showMessage(QStringLiteral("Unable to open link"));
        service.dismissMessage();
        QVERIFY(service.noticeVisible());
        QVERIFY(!service.messageVisible());
    }
};

QTEST_MAIN(NoticeServiceTest)
#include "tst_notice_service.moc"
