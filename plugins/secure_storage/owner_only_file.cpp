/*
 * Creates, replaces, reads and sets aside files that group and others have no access to.
 * Permissions are set before content is written, and narrowed before existing content is read.
 * Failed checks and system calls become StoreError, so callers have no result codes to test.
 */
#include "plugins/secure_storage/owner_only_file.h"

#include "plugins/secure_storage/store_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace plugins {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyDirectory = kOwnerOnly | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// flush() hands Qt's buffer to the system and fsync() then pushes it to disk, so the order
// matters. A short write counts as a failure.
void writeAndSync(QFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw StoreError(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        throw StoreError(QStringLiteral("cannot flush %1 to disk").arg(file.fileName()));
    }
#endif
}

} // namespace

void ensureOwnerOnlyDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        // Missing parent folders get default permissions; only the last one is created owner-only,
        // in the same call, so it never exists with wider access. mkdir also fails if something
        // took the name since the check.
        if (!QDir().mkpath(parent) || !QDir(parent).mkdir(info.fileName(), kOwnerOnlyDirectory)) {
            throw StoreError(QStringLiteral("cannot create the folder %1").arg(path));
        }
        return;
    }
    // isDir() follows links, so a link to a folder needs its own test.
    if (!info.isDir() || info.isSymLink()) {
        throw StoreError(QStringLiteral("%1 is not a folder").arg(path));
    }
    // Acts only if group or others have some access: 0755 becomes 0700, while 0700 is left alone.
    if ((info.permissions() & kOthers) != 0 && !QFile::setPermissions(path, kOwnerOnlyDirectory)) {
        throw StoreError(QStringLiteral("cannot restrict the folder %1 to its owner").arg(path));
    }
}

void createOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        throw StoreError(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    }
    try {
        writeAndSync(file, bytes);
    } catch (const StoreError &) {
        // A partial file left here would make the next attempt fail, as NewOnly refuses an
        // existing path.
        file.remove();
        throw;
    }
}

void writeOwnerOnlyFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes into a file without a name where the system has them (O_TMPFILE) and
    // names it only as it renames it over `path`: a process killed while writing or flushing
    // leaves nothing beside the store.
    QSaveFile file(path);
    // Permissions are narrowed before the first byte is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)) {
        throw StoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // Until commit() succeeds, the old file stays in place; leaving by an exception discards the
    // new content.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw StoreError(QStringLiteral("cannot replace %1: %2").arg(path, file.errorString()));
    }
}

QByteArray readOwnerOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) {
        throw StoreError(QStringLiteral("%1 is not a regular file").arg(path));
    }
    if ((info.permissions() & kOthers) != 0 && !QFile::setPermissions(path, kOwnerOnly)) {
        throw StoreError(QStringLiteral("cannot restrict %1 to its owner").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StoreError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// QFile::rename does not overwrite, so if the stamped name is already taken this throws and both
// files are kept.
void moveAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(path, aside)) {
        throw StoreError(QStringLiteral("cannot move %1 aside").arg(path));
    }
}

} // namespace plugins
