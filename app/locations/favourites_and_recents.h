#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

namespace locations {

// The two personal lists of the locations panel: favourites (toggled with the heart) and
// recents (locations connected to from the panel, newest first). Both hold location ids, live
// in the panel's own state and are written through to the preferences, where they survive
// restarts and sign-out. The panel owns one; `changed` asks it to redraw.
class FavouritesAndRecents final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FavouritesAndRecents)
public:
    static constexpr qsizetype kMaxRecents = 12;

    explicit FavouritesAndRecents(QObject *parent = nullptr);

    // In the order they were added.
    [[nodiscard]] const QList<qint64> &favourites() const { return m_favourites; }
    [[nodiscard]] bool isFavourite(qint64 locationId) const { return m_favourites.contains(locationId); }
    // Newest first, at most kMaxRecents, no duplicates.
    [[nodiscard]] const QList<qint64> &recents() const { return m_recents; }

    // Reads both lists from the preferences; stored entries that are not decimal numbers are
    // dropped. Replaces the lists only while this object still exists.
    QCoro::Task<> load();
    // Adds the id when absent, removes it when present; the change shows at once, then the set
    // is stored.
    QCoro::Task<> toggleFavourite(qint64 locationId);
    // Moves or inserts the id at the front and keeps the newest kMaxRecents; then stores them.
    QCoro::Task<> recordRecent(qint64 locationId);

signals:
    void changed();

private:
    static QCoro::Task<> store(QString key, QStringList values);

    QList<qint64> m_favourites;
    QList<qint64> m_recents;
};

} // namespace locations
