/*
 * Adds, finds and removes the program's login entry, with one of two implementations compiled in:
 * a registry value on Windows, a .desktop file elsewhere. Location and executable are fixed at
 * construction, and entryName gives the name that install, isInstalled and remove share, so all
 * three address the same entry. Nothing is cached: isInstalled looks at what is stored when it is
 * called, and only at its presence, not at which executable it starts.
 */
#include "app/settings/autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef _WIN32
#include <QSettings>
#endif

#include <algorithm>
#include <stdexcept>

namespace settings {

namespace {

// Names both the .desktop file and its icon; after a change, an entry written under the old id is
// no longer found or removed.
const QString kAppId = QStringLiteral(ZEMBREL_APP_ID);

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// An argument of an Exec line, quoted as the desktop entry format asks when it must be.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    // An empty argument is quoted too, since bare it would vanish from the Exec line.
    if (!argument.isEmpty()
        && std::none_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); })) {
        return argument;
    }
    QString quoted = argument;
    // The backslash goes first: later in the list it would double the backslashes just added
    // before the other characters.
    for (const QChar escaped : {QLatin1Char('\\'), QLatin1Char('"'), QLatin1Char('`'), QLatin1Char('$')}) {
        quoted.replace(escaped, QStringLiteral("\\") + escaped);
    }
    // The Exec key is itself an escaped string: every backslash is written twice again, and a
    // literal percent sign as "%%".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // For example, /opt/a$b became /opt/a\$b in the loop and /opt/a\\$b after the second doubling,
    // and now gets its outer quotes.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

AutostartEntry::AutostartEntry(QString location, QString executable)
    : m_location(std::move(location)), m_executable(std::move(executable))
{
}

#ifdef _WIN32

AutostartEntry AutostartEntry::forCurrentUser()
{
    return AutostartEntry(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                          QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QString AutostartEntry::entryName() const { return QStringLiteral("ZembrelVPN"); }

bool AutostartEntry::isInstalled() const
{
    return QSettings(m_location, QSettings::NativeFormat).contains(entryName());
}

void AutostartEntry::install() const
{
    QSettings run(m_location, QSettings::NativeFormat);
    // The quotes keep a path with spaces in one piece. Both places are filled in one pass, so a
    // "%2" inside the path is left alone.
    run.setValue(entryName(), QStringLiteral("\"%1\" %2").arg(m_executable, QLatin1String(kStartInTrayArgument)));
    // QSettings may hold writes back and reports failure only through status(), so the sync has to
    // come before the check.
    run.sync();
    if (run.status() != QSettings::NoError) {
        fail(QStringLiteral("the login entry could not be written"));
    }
}

void AutostartEntry::remove() const
{
    QSettings run(m_location, QSettings::NativeFormat);
    run.remove(entryName());
    run.sync();
    if (run.status() != QSettings::NoError) {
        fail(QStringLiteral("the login entry could not be removed"));
    }
}

#else

AutostartEntry AutostartEntry::forCurrentUser()
{
    return AutostartEntry(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                              .filePath(QStringLiteral("autostart")),
                          QCoreApplication::applicationFilePath());
}

QString AutostartEntry::entryName() const { return QDir(m_location).filePath(kAppId + QStringLiteral(".desktop")); }

bool AutostartEntry::isInstalled() const { return QFile::exists(entryName()); }

void AutostartEntry::install() const
{
    if (!QDir().mkpath(m_location)) {
        fail(QStringLiteral("the autostart folder %1 could not be created").arg(m_location));
    }
    QSaveFile file(entryName());
    const QByteArray text = desktopEntryText().toUtf8();
    // QSaveFile replaces the target only in commit(), so a failed or short write leaves an earlier
    // entry whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        fail(QStringLiteral("the autostart entry %1 could not be written: %2").arg(entryName(), file.errorString()));
    }
}

void AutostartEntry::remove() const
{
    QFile file(entryName());
    // A file that is already gone counts as success, so repeated calls are harmless.
    if (file.exists() && !file.remove()) {
        fail(QStringLiteral("the autostart entry %1 could not be removed: %2").arg(entryName(), file.errorString()));
    }
}

#endif

QString AutostartEntry::desktopEntryText() const
{
    // The places are filled in one pass, so percent signs in the escaped path are not taken for
    // placeholders. The tray argument has no reserved characters and goes in unquoted.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zembrel VPN\n"
                          "Comment=Keeps your connection protected from the moment you log in\n"
                          "Exec=%1 %2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(m_executable), QLatin1String(kStartInTrayArgument), kAppId);
}

} // namespace settings
