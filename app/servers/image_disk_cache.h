#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace servers {

// Downloaded pictures on disk, one file per URL, bounded in total size: when a write takes it
// above the bound, the least recently used files go first. Reads refresh a file's use time.
class ImageDiskCache final {
public:
    ImageDiskCache(QString directory, qint64 maxBytes);

    // The per-user cache folder's "network_images" subfolder.
    [[nodiscard]] static QString defaultDirectory();

    [[nodiscard]] std::optional<QByteArray> read(const QUrl &url) const;
    // Stores atomically (write and rename), then trims the folder to the bound. A failure to
    // write only costs a later download.
    void write(const QUrl &url, const QByteArray &bytes) const;
    // Drops an entry that turned out unreadable.
    void remove(const QUrl &url) const;

    [[nodiscard]] QString filePathFor(const QUrl &url) const;
    [[nodiscard]] const QString &directory() const { return m_directory; }

private:
    void trim() const;

    QString m_directory;
    qint64 m_maxBytes;
};

} // namespace servers
