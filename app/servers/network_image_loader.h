#pragma once

#include "app/servers/image_disk_cache.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <chrono>

namespace servers {

// Loads a picture from its URL through the program's HTTP client, keeping the downloaded bytes
// in an ImageDiskCache. A cached entry that no longer decodes is dropped and downloaded again.
// Runs on the thread that owns the program's HTTP clients.
class NetworkImageLoader final {
public:
    struct Settings {
        QString cacheDirectory = ImageDiskCache::defaultDirectory();
        qint64 maxCacheBytes = 20 * 1024 * 1024;
        std::chrono::milliseconds timeLimit{15000};
    };

    NetworkImageLoader();
    explicit NetworkImageLoader(Settings settings);

    // The picture, scaled to `requestedSize` when that is valid (vector pictures are drawn at
    // that size); a null image when it cannot be had. Never fails.
    [[nodiscard]] QCoro::Task<QImage> load(QUrl url, QSize requestedSize) const;

    [[nodiscard]] const ImageDiskCache &cache() const { return m_cache; }

private:
    Settings m_settings;
    ImageDiskCache m_cache;
};

// Decodes picture bytes (SVG, PNG, JPEG, ...); a null image when they are not a picture.
[[nodiscard]] QImage decodeImage(const QByteArray &bytes, QSize requestedSize);

} // namespace servers
