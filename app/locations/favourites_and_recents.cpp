/*
 * Keeps two id lists in memory and mirrors each to the preferences as a list of decimal strings.
 * Loading replaces both lists; a user's change goes to memory first, then out through the signal,
 * and last to storage as a text copy. A std::exception from the preferences is logged with secrets
 * redacted and goes no further.
 */
#include "app/locations/favourites_and_recents.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

#include <QPointer>

namespace locations {

namespace {

// The first occurrence of an id keeps its place: "7", "x", "7", "3" gives 7, 3.
QList<qint64> parseIds(const QStringList &texts)
{
    QList<qint64> ids;
    for (const QString &text : texts) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok, 10);
        if (ok && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

QStringList textsOf(const QList<qint64> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const qint64 id : ids) {
        texts.append(QString::number(id));
    }
    return texts;
}

} // namespace

FavouritesAndRecents::FavouritesAndRecents(QObject *parent) : QObject(parent) {}

QCoro::Task<> FavouritesAndRecents::load()
{
    // The object may be deleted while the coroutine waits for the store; the guard then reads null
    // and no member is touched.
    const QPointer<FavouritesAndRecents> self(this);
    // Reading fails too, for a value stored with another type: the lists then stay as they are.
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        if (!self) {
            co_return;
        }
        const QString favouritesKey = QLatin1String(storage::keys::kFavoriteServerIds);
        const QString recentsKey = QLatin1String(storage::keys::kRecentServerIds);
        // Both lists are parsed into locals first, so a failure in the second read cannot leave
        // one list new and the other old.
        QList<qint64> favourites = parseIds(preferences->getStringList(favouritesKey).value_or(QStringList()));
        // The cut comes after parsing, so bad or repeated entries use up none of the places.
        QList<qint64> recents =
            parseIds(preferences->getStringList(recentsKey).value_or(QStringList())).mid(0, kMaxRecents);
        m_favourites = std::move(favourites);
        m_recents = std::move(recents);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Could not load favourites and recents: ") + core::loggableErrorText(error));
        co_return;
    }
    emit changed();
}

QCoro::Task<> FavouritesAndRecents::toggleFavourite(qint64 locationId)
{
    if (!m_favourites.removeOne(locationId)) {
        m_favourites.append(locationId);
    }
    emit changed();
    return store(QLatin1String(storage::keys::kFavoriteServerIds), textsOf(m_favourites));
}

QCoro::Task<> FavouritesAndRecents::recordRecent(qint64 locationId)
{
    // Removing first turns a repeat into a move: 5 recorded on 3, 5, 8 gives 5, 3, 8.
    m_recents.removeOne(locationId);
    m_recents.prepend(locationId);
    if (m_recents.size() > kMaxRecents) {
        m_recents.resize(kMaxRecents);
    }
    emit changed();
    return store(QLatin1String(storage::keys::kRecentServerIds), textsOf(m_recents));
}

// A failed write is not retried: the lists in memory stay as the user left them.
QCoro::Task<> FavouritesAndRecents::store(QString key, QStringList values)
{
    // Being static with by-value parameters, this coroutine uses only its own copies and can
    // finish after the object is gone.
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await preferences->setStringList(key, values);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Could not save ") + key + QStringLiteral(": ") + core::loggableErrorText(error));
    }
}

} // namespace locations
