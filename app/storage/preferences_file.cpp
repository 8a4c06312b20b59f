/*
 * Converts between the bytes of the preferences file and a checked JSON object of typed entries.
 * Loading passes the bytes through parseEntries, which checks the envelope and then each entry
 * with isValidEntry; rejected content is renamed out of the way and yields an empty object, while
 * I/O failures surface as PreferencesError. Saving wraps the entries in the same envelope. The
 * folder name is the only state kept between calls, and defaultPath reads it each time, so
 * useFolder affects only paths computed afterwards.
 */
#include "app/storage/preferences_file.h"

#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/storage/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace storage::preferences_file {

namespace {
const QLatin1String kFormatKey("format");
const QLatin1String kValuesKey("values");

// Throws when the rename fails, since load would otherwise return an empty set and the next save
// would overwrite the content that could not be read. QFile::rename does not replace an existing
// file, so an earlier copy under the same name also ends in the throw.
void moveAside(const QString &path, const QString &problem)
{
    const QString aside = path + QStringLiteral(".corrupt-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    if (QFile::rename(path, aside)) {
        logSink(QStringLiteral("PreferencesStore: unreadable preferences (%1) moved aside to %2").arg(problem, aside));
        return;
    }
    throw PreferencesError(
        QStringLiteral("the preferences file %1 is unreadable (%2) and could not be moved aside").arg(path, problem));
}

QString &namedFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void useFolder(QString folder) { namedFolder() = std::move(folder); }

QString defaultPath()
{
    QString folder = namedFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    }
    return QDir(folder).filePath(QStringLiteral("preferences.json"));
}

bool isValidEntry(const QJsonValue &entry)
{
    if (!entry.isObject()) {
        return false;
    }
    const QString type = entry[QLatin1String("type")].toString();
    const QJsonValue value = entry[QLatin1String("value")];
    if (type == QLatin1String("text")) {
        return value.isString();
    }
    if (type == QLatin1String("bool")) {
        return value.isBool();
    }
    // A JSON number is refused: 42 fails, "42" passes. Text beyond the 64-bit range, such as
    // "9223372036854775808", clears ok and fails too.
    if (type == QLatin1String("int")) {
        bool ok = false;
        value.toString().toLongLong(&ok);
        return value.isString() && ok;
    }
    if (type == QLatin1String("textList")) {
        if (!value.isArray()) {
            return false;
        }
        // An empty array passes, because all_of is true for an empty range.
        const QJsonArray items = value.toArray();
        return std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isString(); });
    }
    return false;
}

std::optional<QJsonObject> parseEntries(const QByteArray &bytes, QString &problem)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A parse error leaves a null document, so this one test also covers broken JSON. Input such
    // as [] parses without error and needs the fallback text.
    if (!document.isObject()) {
        problem = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                               : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as -1, which never equals kFormatVersion.
    if (root.value(kFormatKey).toInt(-1) != kFormatVersion || !root.value(kValuesKey).isObject()) {
        problem = QStringLiteral("unknown format");
        return std::nullopt;
    }
    const QJsonObject entries = root.value(kValuesKey).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // One malformed entry rejects the whole file; nothing is salvaged from the others.
        if (!isValidEntry(it.value())) {
            problem = QStringLiteral("malformed value for \"%1\"").arg(it.key());
            return std::nullopt;
        }
    }
    return entries;
}

QJsonObject load(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw PreferencesError(QStringLiteral("cannot read the preferences file %1: %2").arg(path, file.errorString()));
    }
    QString problem;
    if (auto entries = parseEntries(file.readAll(), problem)) {
        return *entries;
    }
    // Closed before the rename because Windows refuses to rename a file that is still open.
    file.close();
    moveAside(path, problem);
    return {};
}

void save(const QString &path, const QJsonObject &entries)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw PreferencesError(QStringLiteral("cannot create the folder for %1").arg(path));
    }
    // Until commit succeeds the previous file stays untouched; a throw before that discards the
    // temporary.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw PreferencesError(
            QStringLiteral("cannot write the preferences file %1: %2").arg(path, file.errorString()));
    }
    // The file names the user and their devices: nobody else on the machine reads it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw PreferencesError(
            QStringLiteral("cannot make the preferences file %1 private: %2").arg(path, file.errorString()));
    }
    const QJsonObject root{{kFormatKey, kFormatVersion}, {kValuesKey, entries}};
    // The result of write is not checked here because QSaveFile remembers a write error and then
    // makes commit return false.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        throw PreferencesError(QStringLiteral("cannot save the preferences file %1: %2").arg(path, file.errorString()));
    }
}

} // namespace storage::preferences_file
