// A caller's text in the helper's log: it can neither end the helper's line nor start one of
// its own, and a long one cannot flood the log.
#include "tunneld/log_text.h"

#include <QTest>

// Checks logSafe by exact output: the table feeds it texts that could break a log line or act on a
// terminal, and expects the risky characters spelled out as visible escapes, while ordinary and
// accented letters pass unchanged. Newline, return and tab have short forms, the other control
// characters take two hex digits, and the Unicode separators take four. The length case uses plain
// letters, so no escape affects its count.
class LogTextTest final : public QObject {
    Q_OBJECT

private slots:
    void escapesWhatCouldForgeALine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain address") << QStringLiteral("203.0.113.7") << QStringLiteral("203.0.113.7");
        QTest::newRow("host name with unicode")
            << QStringLiteral("vpn.exämple.test") << QStringLiteral("vpn.exämple.test");
        QTest::newRow("forged line") << QStringLiteral("10.0.0.1\nzembrel-tunneld: the tunnel is up")
                                     << QStringLiteral("10.0.0.1\\nzembrel-tunneld: the tunnel is up");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("terminal escape") << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\x1b[2Jb");
        // The length of 4 is given because the text holds a NUL, where fromUtf16 would otherwise
        // stop after the first letter.
        QTest::newRow("nul and delete") << QString::fromUtf16(u"a\u0000b\u007f", 4) << QStringLiteral("a\\x00b\\x7f");
        QTest::newRow("next line (C1)") << QString::fromUtf16(u"a\u0085b") << QStringLiteral("a\\x85b");
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << QStringLiteral("a\\u2028b");
        QTest::newRow("paragraph separator") << QString::fromUtf16(u"a\u2029b") << QStringLiteral("a\\u2029b");
        // A backslash of the caller's own cannot pass for an escape of ours.
        QTest::newRow("backslash") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
    }

    void escapesWhatCouldForgeALine()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(tunneld::logSafe(text), logged);
    }

    void longTextIsCut()
    {
        // The limit counts the kept characters and not the three dots, so a cut text comes out
        // three longer than the limit; a text exactly at the limit gets no dots.
        const QString text(tunneld::kMaxLoggedTextLength + 50, QLatin1Char('a'));
        QCOMPARE(tunneld::logSafe(text),
                 QString(tunneld::kMaxLoggedTextLength, QLatin1Char('a')) + QStringLiteral("..."));
        const QString exact(tunneld::kMaxLoggedTextLength, QLatin1Char('b'));
        QCOMPARE(tunneld::logSafe(exact), exact);
    }
};

QTEST_GUILESS_MAIN(LogTextTest)
#include "tst_log_text.moc"
