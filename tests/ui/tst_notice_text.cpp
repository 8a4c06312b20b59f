/*
 * Feeds sample error texts to two mappers and compares what the user would see. errorNoticeFor
 * turns a text into an optional notice with a kind, message, title, icon and accent, and
 * describeLoadError turns a caught exception into one sentence about loading locations. Slots
 * ending in _data build a table, and Qt Test runs the slot of the same name once per row. No state
 * passes between rows or slots, so they can run in any order or alone.
 */
#include "app/backend/backend_errors.h"
#include "app/servers/load_error_text.h"
#include "app/ui/error_notice_text.h"

#include <QTest>

#include <stdexcept>

using namespace ui;

// Qt Test finds the test slots through the meta-object, so a check must be a private slot to run.
// The class is defined in a .cpp file, which is why the generated .moc is included at the end.
class NoticeTextTest final : public QObject {
    Q_OBJECT

private slots:
    // Rows whose text holds the wording of two kinds pin the precedence: rate limit, then update,
    // then session, then access. Reordering the checks in errorNoticeFor would break those rows
    // even though every single-keyword row still passed.
    void classification_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NoticeKind>("kind");
        QTest::addColumn<QString>("message");
        // The leading "Exception: " goes, and the rest becomes the message unchanged, including
        // the wait time.
        QTest::newRow("rate limit, prefix dropped")
            << QStringLiteral("Exception: Too many requests. Please try again in 30 seconds.") << NoticeKind::PleaseWait
            << QStringLiteral("Too many requests. Please try again in 30 seconds.");
        // Has the wording of both a rate limit and an update. Waiting must win, or the user would
        // be sent to update over a temporary refusal.
        QTest::newRow("rate limit beats update")
            << QStringLiteral("Too many requests, update the app") << NoticeKind::PleaseWait
            << QStringLiteral("Too many requests, update the app");
        QTest::newRow("refused version") << QStringLiteral("This app version is no longer supported.")
                                         << NoticeKind::UpdateRequired
                                         << QStringLiteral("This app version is no longer supported.");
        // The bare reason code must be recognised too, with underscores where a sentence has
        // spaces. It is shown as it came, not translated.
        QTest::newRow("machine reason") << QStringLiteral("version_not_supported") << NoticeKind::UpdateRequired
                                        << QStringLiteral("version_not_supported");
        // Matching ignores case, but the message keeps the capitals of the input, so the
        // comparison must not hand back a lower-cased copy.
        QTest::newRow("update wording") << QStringLiteral("Please UPDATE TO THE LATEST VERSION")
                                        << NoticeKind::UpdateRequired
                                        << QStringLiteral("Please UPDATE TO THE LATEST VERSION");
        // "Session" alone would give SignedOut; "update the app" has to be tested before it.
        QTest::newRow("update beats session")
            << QStringLiteral("Session over, update the app") << NoticeKind::UpdateRequired
            << QStringLiteral("Session over, update the app");
        QTest::newRow("expired session") << QStringLiteral("Your session has expired. Please log in again.")
                                         << NoticeKind::SignedOut
                                         << QStringLiteral("Your session has expired. Please log in again.");
        QTest::newRow("session beats banned")
            << QStringLiteral("Session closed: account banned") << NoticeKind::SignedOut
            << QStringLiteral("Session closed: account banned");
        // "revoked" alone means SignedOut and "blocked" alone means AccessDenied, as the looks
        // table shows. Together the former wins.
        QTest::newRow("revoked beats blocked") << QStringLiteral("Device revoked and blocked") << NoticeKind::SignedOut
                                               << QStringLiteral("Device revoked and blocked");
        QTest::newRow("not verified") << QStringLiteral("E-mail not verified") << NoticeKind::AccessDenied
                                      << QStringLiteral("E-mail not verified");
        QTest::newRow("banned") << QStringLiteral("This account is BANNED") << NoticeKind::AccessDenied
                                << QStringLiteral("This account is BANNED");
        // Takes two things at once: the word "server" and a phrase such as "not available". The
        // next rows take away one or the other.
        QTest::newRow("server not available")
            << QStringLiteral("This server is not available. Please choose another server.")
            << NoticeKind::ServerUnavailable
            << QStringLiteral("This server is not available. Please choose another server.");
        QTest::newRow("no server") << QStringLiteral("No server left to try") << NoticeKind::ServerUnavailable
                                   << QStringLiteral("No server left to try");
        // The phrase is there but "server" is not, so the text falls through to the general Error
        // kind.
        QTest::newRow("server phrase without server")
            << QStringLiteral("Feature not available") << NoticeKind::Error << QStringLiteral("Feature not available");
        // "server" is there without an unavailability phrase, so the later connection wording
        // decides.
        QTest::newRow("server without a server phrase, connection wording")
            << QStringLiteral("Could not reach the server. Please check your connection.")
            << NoticeKind::ConnectionProblem
            << QStringLiteral("Could not reach the server. Please check your connection.");
        QTest::newRow("timed out")
            << QStringLiteral("The request timed out. Please check your connection and try again.")
            << NoticeKind::ConnectionProblem
            << QStringLiteral("The request timed out. Please check your connection and try again.");
        // The two leading blanks keep the marker from standing at the very start, so it stays. The
        // outer blanks are then trimmed, while the three inner ones survive. Trimming before
        // looking for the marker would give "Something broke" and fail this row.
        QTest::newRow("anything else") << QStringLiteral("  Exception:   Something broke  ") << NoticeKind::Error
                                       << QStringLiteral("Exception:   Something broke");
        // The marker needs no blank after it and is removed once: "Exception:Failed: Exception:
        // inner" loses its first ten characters and keeps the second marker.
        QTest::newRow("only a leading marker is dropped")
            << QStringLiteral("Exception:Failed: Exception: inner") << NoticeKind::Error
            << QStringLiteral("Failed: Exception: inner");
    }

    void classification()
    {
        QFETCH(QString, text);
        QFETCH(NoticeKind, kind);
        QFETCH(QString, message);
        const std::optional<ErrorNotice> notice = errorNoticeFor(text);
        // A failed QVERIFY ends the slot, so the dereferences below are not reached with an empty
        // optional.
        QVERIFY(notice);
        QCOMPARE(notice->kind, kind);
        QCOMPARE(notice->message, message);
    }

    // What each kind looks like; the screens render these values as they are.
    void looks_data()
    {
        // The notices are produced from short trigger texts instead of being built by kind, so a
        // row fails if either the classification or the look changes.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<IconStyle>("style");
        QTest::addColumn<QColor>("accent");
        // The accent is shared with the update row, and the red of the signed-out row also serves
        // access, connection and general errors. Title and icon are what tell those kinds apart.
        QTest::newRow("please wait") << QStringLiteral("too many requests") << QStringLiteral("Please Wait")
                                     << QStringLiteral("hourglass_top") << IconStyle::Rounded
                                     << QColor(0xF3, 0xBB, 0x1C);
        QTest::newRow("update") << QStringLiteral("update the app") << QStringLiteral("Update Required")
                                << QStringLiteral("system_update_alt") << IconStyle::Rounded
                                << QColor(0xF3, 0xBB, 0x1C);
        QTest::newRow("signed out") << QStringLiteral("revoked") << QStringLiteral("Signed Out")
                                    << QStringLiteral("logout") << IconStyle::Rounded << QColor(0xF4, 0x43, 0x36);
        QTest::newRow("access") << QStringLiteral("blocked") << QStringLiteral("Access Denied")
                                << QStringLiteral("block") << IconStyle::Rounded << QColor(0xF4, 0x43, 0x36);
        // The one row that expects an outlined icon. A renderer that ignored iconStyle would draw
        // this one differently from the rest of the set.
        QTest::newRow("server") << QStringLiteral("server unreachable") << QStringLiteral("Server Unavailable")
                                << QStringLiteral("dns") << IconStyle::Outlined << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("connection") << QStringLiteral("connection lost") << QStringLiteral("Connection Problem")
                                    << QStringLiteral("wifi_off") << IconStyle::Rounded << QColor(0xF4, 0x43, 0x36);
        QTest::newRow("error") << QStringLiteral("oops") << QStringLiteral("Error") << QStringLiteral("error_outline")
                               << IconStyle::Rounded << QColor(0xF4, 0x43, 0x36);
    }

    void looks()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(IconStyle, style);
        QFETCH(QColor, accent);
        const std::optional<ErrorNotice> notice = errorNoticeFor(text);
        QVERIFY(notice);
        QCOMPARE(notice->title, title);
        QCOMPARE(notice->iconName, icon);
        QCOMPARE(notice->iconStyle, style);
        // The notice carries an accent value, not a colour, so accentColor has to resolve it
        // before the comparison.
        QCOMPARE(accentColor(notice->accent), accent);
    }

    // Texts that must give no notice at all, as opposed to an Error notice with an empty message.
    void nothingToShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        // Not blank on input, but one blank remains once the marker is dropped, so emptiness has
        // to be judged after the clean-up.
        QTest::newRow("only the marker") << QStringLiteral("Exception: ");
    }

    void nothingToShow()
    {
        QFETCH(QString, text);
        QVERIFY(!errorNoticeFor(text));
    }

    void describeLoadError_data()
    {
        QTest::addColumn<QString>("errorText"); // the message of an ApiMessageError
        QTest::addColumn<QString>("sentence");
        // The network wording wins over the "Failed to load" prefix, which by itself would leave
        // the text as it is.
        QTest::newRow("network error tail")
            << QStringLiteral("Failed to load Server list: Network error")
            << QStringLiteral("Could not reach the server. Check your connection and try again.");
        QTest::newRow("socket in any case")
            << QStringLiteral("SocketException: refused")
            << QStringLiteral("Could not reach the server. Check your connection and try again.");
        QTest::newRow("timeout") << QStringLiteral("request TIMEOUT")
                                 << QStringLiteral("Could not reach the server. Check your connection and try again.");
        // The token wording is found behind two prefixes, so it is not enough to look at the start
        // of the text.
        QTest::newRow("missing token, nested markers")
            << QStringLiteral("Failed to load Server list: Exception: No authentication token found")
            << QStringLiteral("Please sign in again.");
        // A brace after "Failed to load" signals a raw response body, which is replaced by the
        // general sentence so that JSON never reaches the screen. The two rows after it show that
        // neither half is enough alone.
        QTest::newRow("JSON body after Failed to load")
            << QStringLiteral(R"(Failed to load Server list: {"message": "Server Error"})")
            << QStringLiteral("Could not load locations. Please try again.");
        QTest::newRow("Failed to load without a body is kept")
            << QStringLiteral("Failed to load Server list: disk full")
            << QStringLiteral("Failed to load Server list: disk full");
        QTest::newRow("brace without Failed to load is kept")
            << QStringLiteral("odd {answer}") << QStringLiteral("odd {answer}");
        // Version wording in a plain message is replaced by a fixed sentence, unlike an
        // UnsupportedVersionError, whose own text is kept.
        QTest::newRow("version wording") << QStringLiteral("Please update the app to continue")
                                         << QStringLiteral(
                                                "This app version is no longer supported. Please update the app.");
        QTest::newRow("empty") << QString() << QStringLiteral("Could not load locations. Please try again.");
    }

    void describeLoadError()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, sentence);
        // The namespace is required: inside this slot the bare name would find the slot itself,
        // which takes no arguments.
        QCOMPARE(servers::describeLoadError(std::make_exception_ptr(backend::ApiMessageError(errorText))), sentence);
    }

    // Covers exceptions other than ApiMessageError, handled by type. make_exception_ptr stores a
    // copy under the static type of its argument, so each one is passed as its concrete type, not
    // through a base reference.
    void describeLoadErrorOfOtherFailures()
    {
        const backend::UnsupportedVersionError refusal(QStringLiteral("Version 1.2.7 is retired"));
        QCOMPARE(servers::describeLoadError(std::make_exception_ptr(refusal)),
                 QStringLiteral("Version 1.2.7 is retired"));
        // For an ordinary std::exception the text comes from what(), and the same connection
        // wording applies to it.
        QCOMPARE(servers::describeLoadError(std::make_exception_ptr(std::runtime_error("Connection timed out"))),
                 QStringLiteral("Could not reach the server. Check your connection and try again."));
        // An int is no std::exception and has no text, so the final catch must still supply a
        // sentence.
        QCOMPARE(servers::describeLoadError(std::make_exception_ptr(42)),
                 QStringLiteral("Could not load locations. Please try again."));
    }
};

// Runs under a QCoreApplication, so no display is needed. QColor is a plain value type and works
// without a GUI application.
QTEST_GUILESS_MAIN(NoticeTextTest)
#include "tst_notice_text.moc"
