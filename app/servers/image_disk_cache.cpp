/*
 * Keeps each picture in a file named after a hash of its URL, so read, write and remove find it
 * without an index. The folder is the only record: after each successful write, trim takes sizes
 * and ages from the files themselves.
 */
#include "app/servers/image_disk_cache.h"

#include "app/core/log_sink.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace servers {

namespace {
constexpr auto kEntrySuffix = ".img";
}

ImageDiskCache::ImageDiskCache(QString directory, qint64 maxBytes)
    : m_directory(std::move(directory)), m_maxBytes(maxBytes)
{
}

QString ImageDiskCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network_images");
}

QString ImageDiskCache::filePathFor(const QUrl &url) const
{
    // The digest is 64 hex digits, a valid file name whatever characters or length the URL has.
    const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return m_directory + QLatin1Char('/') + QString::fromLatin1(digest) + QLatin1String(kEntrySuffix);
}

std::optional<QByteArray> ImageDiskCache::read(const QUrl &url) const
{
    QFile file(filePathFor(url));
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // The modification time stands for the last use because trim sorts by it. The result is not
    // checked, so the bytes are returned either way.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

void ImageDiskCache::write(const QUrl &url, const QByteArray &bytes) const
{
    if (!QDir().mkpath(m_directory)) {
        logSink(QStringLiteral("Image cache: cannot create ") + m_directory);
        return;
    }
    QSaveFile file(filePathFor(url));
    // Without a successful commit, QSaveFile leaves an earlier file of this name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logSink(QStringLiteral("Image cache: cannot write ") + file.fileName() + QStringLiteral(": ")
                + file.errorString());
        return;
    }
    trim();
}

void ImageDiskCache::remove(const QUrl &url) const { QFile::remove(filePathFor(url)); }

void ImageDiskCache::trim() const
{
    // Newest first; everything past the bound goes.
    const QFileInfoList entries =
        QDir(m_directory).entryInfoList({QStringLiteral("*") + QLatin1String(kEntrySuffix)}, QDir::Files, QDir::Time);
    qint64 kept = 0;
    for (const QFileInfo &entry : entries) {
        // Removed files stay in the sum, so everything older goes too: with a bound of 100 and
        // sizes 60, 50 and 10, the sums 60, 110 and 120 keep only the first.
        kept += entry.size();
        if (kept > m_maxBytes) {
            QFile::remove(entry.filePath());
        }
    }
}

} // namespace servers
