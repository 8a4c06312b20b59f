/*
 * Remembers which user holds the tunnel as a numeric uid, held in memory and mirrored to one small
 * file in the state directory. The constructor reads that file once; set and clear then change
 * both copies, while admits answers from memory alone.
 */
#include "tunneld/tunnel_owner.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tunneld {

namespace {

constexpr auto kRecordName = "owner";

} // namespace

QString anotherUsersTunnelMessage()
{
    return QStringLiteral("Another user on this computer is using the VPN tunnel; only they or an administrator "
                          "can change it while it runs.");
}

TunnelOwner::TunnelOwner(QString stateDirectory) : m_stateDirectory(std::move(stateDirectory))
{
    QFile record(recordPath());
    if (record.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const uint uid = record.readAll().trimmed().toUInt(&ok);
        // A missing, unreadable or non-numeric record leaves no owner, and admits then lets every
        // caller through.
        if (ok) {
            m_uid = static_cast<uid_t>(uid);
        }
    }
}

bool TunnelOwner::admits(uid_t caller) const { return caller == 0 || !m_uid || *m_uid == caller; }

void TunnelOwner::set(uid_t owner)
{
    // Repeating the same uid costs no disk write.
    if (m_uid == owner) {
        return;
    }
    m_uid = owner;
    QSaveFile record(recordPath());
    // Losing the record only matters after a restart, and then the block itself still holds.
    if (record.open(QIODevice::WriteOnly)) {
        record.write(QByteArray::number(static_cast<qulonglong>(owner)) + '\n');
        (void)record.commit();
    }
}

void TunnelOwner::clear()
{
    m_uid.reset();
    QFile::remove(recordPath());
}

QString TunnelOwner::recordPath() const { return QDir(m_stateDirectory).filePath(QLatin1String(kRecordName)); }

} // namespace tunneld
