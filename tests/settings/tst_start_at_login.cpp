/*
 * Checks the start-at-login setting against real files: a desktop entry in an autostart folder and
 * a preference in a temporary profile. Each case builds a StartAtLogin around an AutostartEntry,
 * loads it, switches it and then looks at the entry, the preference and the signals. await()
 * finishes each asynchronous step before the next check, so little has to be polled. The
 * preferences are shared by the whole process, so a value stored by one row is what the next one
 * loads.
 */
#include "app/settings/start_at_login.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_file.h"
#include "app/storage/preferences_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::await;

namespace {

// A file that cannot be opened gives an empty text, the same as an empty file.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns the first line that starts with "Exec=", prefix included, or an empty string. A
// "TryExec=" line does not match, because the prefix must stand at the start.
QString execLine(const QString &entryText)
{
    for (const QString &line : entryText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            return line;
        }
    }
    return {};
}

} // namespace

class StartAtLoginTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The preferences store is loaded once per process: one profile for every case.
        QVERIFY(m_profile.isValid());
        // Must come before the first load() or open(), or the store would be read from another
        // folder and keep it.
        storage::preferences_file::useFolder(m_profile.path());
    }

    void turningItOnWritesAValidLoginEntryAndRemembersIt_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << QStringLiteral("/usr/lib/zembrelvpn/zembrelvpn")
                                    << QStringLiteral("Exec=/usr/lib/zembrelvpn/zembrelvpn --start-in-tray");
        QTest::newRow("space in the path") << QStringLiteral("/opt/Zembrel VPN/zembrelvpn")
                                           << QStringLiteral("Exec=\"/opt/Zembrel VPN/zembrelvpn\" --start-in-tray");
        // Two layers of escaping meet here. Quoting the argument turns $ into \$, and the desktop
        // entry's string rules double that backslash, so a$b is written as a\\$b in the file. The
        // quotes around x get the same two backslashes.
        QTest::newRow("dollar and quote")
            << QStringLiteral("/home/a$b/\"x\"/zembrelvpn")
            << QStringLiteral("Exec=\"/home/a\\\\$b/\\\\\"x\\\\\"/zembrelvpn\" --start-in-tray");
    }

    void turningItOnWritesAValidLoginEntryAndRemembersIt()
    {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        // A folder of its own for each row, such as "autostart-plain path", so no row finds the
        // entry of another.
        const QString autostart = m_profile.filePath(QStringLiteral("autostart-%1").arg(QTest::currentDataTag()));
        settings::StartAtLogin setting(settings::AutostartEntry(autostart, executable));
        await(setting.load());
        QVERIFY(setting.isLoaded());
        // Later rows rely on the end of this function, which stores false again; a row that
        // stopped with the setting on would make the next one fail here.
        QVERIFY(!setting.isEnabled());
        // Loading alone must not write an entry.
        QVERIFY(QDir(autostart).isEmpty());

        QSignalSpy changes(&setting, &settings::StartAtLogin::enabledChanged);
        await(setting.setEnabled(true));
        QVERIFY(setting.isEnabled());
        QCOMPARE(changes.count(), 1);
        const QString entry = autostart + QStringLiteral("/com.zembrelvpn.ZembrelVPN.desktop");
        QCOMPARE(execLine(fileText(entry)), exec);
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        // The validator is a separate program that has to be installed; if it cannot start, the
        // wait returns false and the case fails here.
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());

        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        QCOMPARE(preferences->getBool(QLatin1String(storage::keys::kStartAtLogin)), std::optional(true));

        // A later start finds the choice; turning it off removes the entry.
        settings::StartAtLogin later(settings::AutostartEntry(autostart, executable));
        // The new object knows nothing of the first one, so it can learn the choice only from what
        // was saved.
        await(later.load());
        QVERIFY(later.isEnabled());
        await(later.setEnabled(false));
        QVERIFY(!later.isEnabled());
        QVERIFY(!QFile::exists(entry));
        // Turning the setting off stores a false and does not remove the key.
        QCOMPARE(preferences->getBool(QLatin1String(storage::keys::kStartAtLogin)), std::optional(false));
    }

    void anEntryThatCannotBeWrittenKeepsTheOldChoice()
    {
        // The autostart folder's place is taken by a file.
        const QString blocked = m_profile.filePath(QStringLiteral("blocked-autostart"));
        // A plain file at the folder's path stops the folder from being created even for a user
        // with full rights, which removing write permission would not.
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        settings::StartAtLogin setting(settings::AutostartEntry(blocked, QStringLiteral("/usr/bin/zembrelvpn")));
        await(setting.load());
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        // The value depends on what ran before: false after the rows above, empty when this case
        // runs alone. It is therefore remembered and compared, not assumed.
        const std::optional<bool> stored = preferences->getBool(QLatin1String(storage::keys::kStartAtLogin));
        QSignalSpy failures(&setting, &settings::StartAtLogin::failed);

        await(setting.setEnabled(true));

        QVERIFY(!setting.isEnabled());
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.first().first().toString().contains(QLatin1String("could not be created")));
        // The preference must not run ahead of the entry: when the entry fails, the stored choice
        // stays as it was.
        QCOMPARE(preferences->getBool(QLatin1String(storage::keys::kStartAtLogin)), stored);
    }

private:
    QTemporaryDir m_profile;
};

// Needs an event loop but no window, so the test runs without a display.
QTEST_GUILESS_MAIN(StartAtLoginTest)
#include "tst_start_at_login.moc"
