/*
 * Keeps one interface name as the entire content of a file in the state folder: remember writes
 * it, isOurs compares it and forget deletes it.
 */
#include "tunneld/interface_record.h"

#include "tunneld/tunnel_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tunneld {

namespace {

constexpr auto kInterfaceFileName = "interface";

} // namespace

InterfaceRecord::InterfaceRecord(QString stateDirectory) : m_stateDirectory(std::move(stateDirectory)) {}

QString InterfaceRecord::path() const { return QDir(m_stateDirectory).filePath(QLatin1String(kInterfaceFileName)); }

void InterfaceRecord::remember(const QString &interfaceName) const
{
    // The earlier name stays in place until commit() succeeds, so an interrupted write never
    // leaves half a name.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(interfaceName.toUtf8()) < 0 || !file.commit()) {
        throw TunnelError(QStringLiteral("The tunnel interface could not be recorded in the helper's state folder."));
    }
}

bool InterfaceRecord::isOurs(const QString &interfaceName) const
{
    QFile file(path());
    // Only an exact match counts; a missing or unreadable file means no.
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == interfaceName;
}

void InterfaceRecord::forget() const { QFile::remove(path()); }

} // namespace tunneld
