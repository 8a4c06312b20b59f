#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace storage {

// A preferences file that cannot be read or written, or a value read with the wrong type.
class PreferencesError : public std::runtime_error {
public:
    explicit PreferencesError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The per-user store for everything the client remembers that is not a secret. Loaded once;
// reads are answered from memory; a write changes memory at once and completes when the
// file has been replaced atomically. Values are typed: text, 64-bit integer, bool, text list.
class PreferencesStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesStore)
public:
    using Clock = std::function<qint64()>; // milliseconds since the Unix epoch

    PreferencesStore(QString filePath, QJsonObject entries, QObject *parent = nullptr);

    // The process-wide store; the first call loads it, concurrent callers share that load.
    [[nodiscard]] static QCoro::Task<PreferencesStore *> open();

    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const;

    [[nodiscard]] QCoro::Task<> setString(QString key, QString value);
    [[nodiscard]] QCoro::Task<> setInt(QString key, qint64 value);
    [[nodiscard]] QCoro::Task<> setBool(QString key, bool value);
    [[nodiscard]] QCoro::Task<> setStringList(QString key, QStringList value);
    [[nodiscard]] QCoro::Task<> remove(QString key);

    // Whether the time stamp under `key` is younger than `maxAge` (strictly); a stamp in the
    // future is fresh; an absent one is not. Throws PreferencesError for a stamp beyond the
    // range of representable date-times.
    [[nodiscard]] bool isCacheFresh(const QString &key, std::chrono::milliseconds maxAge) const;

    [[nodiscard]] const QString &filePath() const { return m_filePath; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    // The value under `key` was set or removed (in memory; the file follows).
    void valueChanged(const QString &key);

private:
    [[nodiscard]] QJsonValue typedValue(const QString &key, const char *type) const;
    [[nodiscard]] QCoro::Task<> store(QString key, QJsonObject entry);
    void save() const;

    QString m_filePath;
    QJsonObject m_entries;
    Clock m_clock;
};

} // namespace storage
