/*
 * Answers typed reads from an in-memory JSON object and writes the whole object back to its file
 * after each change. Every getter goes through typedValue, which checks the stored type tag, and
 * every setter goes through store, which updates memory, signals and then saves. The constructor
 * takes entries that are already loaded and does not touch the file; open() gets the shared
 * instance from PreferencesOpener.
 */
#include "app/storage/preferences_store.h"

#include "app/storage/preferences_file.h"
#include "app/storage/preferences_opener.h"

#include <QDateTime>
#include <QJsonArray>

namespace storage {

namespace {
const QLatin1String kType("type");
const QLatin1String kValue("value");
const char *const kTextType = "text";
const char *const kIntType = "int";
const char *const kBoolType = "bool";
const char *const kTextListType = "textList";

// The furthest a date-time can lie from the epoch, in milliseconds.
constexpr qint64 kMaxRepresentableMs = 8'640'000'000'000'000;

QJsonObject entry(const char *type, QJsonValue value)
{
    return QJsonObject{{kType, QLatin1String(type)}, {kValue, std::move(value)}};
}
} // namespace

PreferencesStore::PreferencesStore(QString filePath, QJsonObject entries, QObject *parent)
    : QObject(parent),
      m_filePath(std::move(filePath)),
      m_entries(std::move(entries)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

QCoro::Task<PreferencesStore *> PreferencesStore::open() { co_return co_await PreferencesOpener::process().open(); }

// Separates absence from a mismatch: an unknown key gives Undefined, which the getters turn into
// nullopt, while a key stored under another type throws PreferencesError.
QJsonValue PreferencesStore::typedValue(const QString &key, const char *type) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonObject stored = found->toObject();
    if (stored.value(kType).toString() != QLatin1String(type)) {
        throw PreferencesError(QStringLiteral("the preference \"%1\" holds a %2, not a %3")
                                   .arg(key, stored.value(kType).toString(), QLatin1String(type)));
    }
    return stored.value(kValue);
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QJsonValue value = typedValue(key, kTextType);
    return value.isUndefined() ? std::nullopt : std::optional(value.toString());
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QJsonValue value = typedValue(key, kIntType);
    // The conversion is unchecked because setInt writes decimal text and parseEntries refuses
    // anything that does not parse. Entries passed to the constructor from elsewhere must keep to
    // that form, or they read as 0.
    return value.isUndefined() ? std::nullopt : std::optional(value.toString().toLongLong());
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QJsonValue value = typedValue(key, kBoolType);
    return value.isUndefined() ? std::nullopt : std::optional(value.toBool());
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const QJsonValue value = typedValue(key, kTextListType);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    QStringList items;
    for (const QJsonValue &item : value.toArray()) {
        items.append(item.toString());
    }
    return items;
}

bool PreferencesStore::contains(const QString &key) const { return m_entries.contains(key); }

QCoro::Task<> PreferencesStore::setString(QString key, QString value)
{
    return store(std::move(key), entry(kTextType, value));
}

QCoro::Task<> PreferencesStore::setInt(QString key, qint64 value)
{
    return store(std::move(key), entry(kIntType, QString::number(value)));
}

QCoro::Task<> PreferencesStore::setBool(QString key, bool value)
{
    return store(std::move(key), entry(kBoolType, value));
}

QCoro::Task<> PreferencesStore::setStringList(QString key, QStringList value)
{
    return store(std::move(key), entry(kTextListType, QJsonArray::fromStringList(value)));
}

// The order matters: memory changes before the signal, so a slot that reads the key sees the new
// value, and the file is written last. If saving throws, the error reaches whoever awaits the task
// and memory keeps the new value.
QCoro::Task<> PreferencesStore::store(QString key, QJsonObject newEntry)
{
    m_entries.insert(key, newEntry);
    emit valueChanged(key);
    save();
    co_return;
}

QCoro::Task<> PreferencesStore::remove(QString key)
{
    // Removing an absent key neither signals nor rewrites the file.
    if (m_entries.contains(key)) {
        m_entries.remove(key);
        emit valueChanged(key);
        save();
    }
    co_return;
}

void PreferencesStore::save() const { preferences_file::save(m_filePath, m_entries); }

bool PreferencesStore::isCacheFresh(const QString &key, std::chrono::milliseconds maxAge) const
{
    const std::optional<qint64> stamp = getInt(key);
    if (!stamp) {
        return false;
    }
    // The bound also keeps the subtraction below from overflowing for any realistic clock value.
    if (*stamp > kMaxRepresentableMs || *stamp < -kMaxRepresentableMs) {
        throw PreferencesError(QStringLiteral("the time stamp under \"%1\" is out of range: %2").arg(key).arg(*stamp));
    }
    // With the clock at 5000 and maxAge 1000, a stamp of 4001 has age 999 and is fresh, while 4000
    // has age 1000 and is not. A stamp of 6000 gives -1000, hence fresh.
    return m_clock() - *stamp < maxAge.count();
}

} // namespace storage
