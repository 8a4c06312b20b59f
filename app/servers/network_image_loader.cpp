/*
 * Loads a picture from the disk cache or, failing that, over HTTP, and decodes it to the size
 * asked for. The cache holds the bytes as downloaded, not the scaled picture, so one entry serves
 * requests of different sizes. Bad URLs, failed downloads and undecodable bytes all end as a null
 * QImage, which callers must test for.
 */
#include "app/servers/network_image_loader.h"

#include "app/backend/http_client.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <QBuffer>
#include <QImageReader>

#include <memory>

namespace servers {

QImage decodeImage(const QByteArray &bytes, QSize requestedSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An invalid or empty size keeps the picture's own. The scaled size ignores proportions:
    // 400x200 asked for as 100x100 comes out square.
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        reader.setScaledSize(requestedSize);
    }
    return reader.read();
}

namespace {

QCoro::Task<std::optional<QByteArray>> download(QUrl url, std::chrono::milliseconds limit)
{
    try {
        std::shared_ptr<backend::HttpClient> client = backend::createHttpClient();
        auto fetched = client->fetch(backend::getRequest(url, {}, limit));
        const backend::HttpResponse response = co_await std::move(fetched);
        // Any other status, even another success code, is logged and gives no bytes.
        if (response.statusCode == 200) {
            co_return QByteArray(response.body);
        }
        logSink(QStringLiteral("Image load failed with status ") + QString::number(response.statusCode));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Image load failed: ") + core::loggableErrorText(error));
    }
    co_return std::nullopt;
}

} // namespace

NetworkImageLoader::NetworkImageLoader() : NetworkImageLoader(Settings{}) {}

// m_cache is built from m_settings, not from the moved-from parameter, so m_settings must be
// declared before it.
NetworkImageLoader::NetworkImageLoader(Settings settings)
    : m_settings(std::move(settings)), m_cache(m_settings.cacheDirectory, m_settings.maxCacheBytes)
{
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url, QSize requestedSize) const
{
    if (!url.isValid() || url.isEmpty()) {
        co_return QImage();
    }
    // Copies, so the load finishes even when this loader goes away meanwhile.
    const ImageDiskCache cache = m_cache;
    const std::chrono::milliseconds limit = m_settings.timeLimit;
    if (const std::optional<QByteArray> cached = cache.read(url)) {
        QImage image = decodeImage(*cached, requestedSize);
        if (!image.isNull()) {
            co_return image;
        }
        // Dropping the undecodable entry and carrying on lets this same call fetch a fresh copy.
        cache.remove(url);
    }
    auto fetched = download(url, limit);
    const std::optional<QByteArray> bytes = co_await std::move(fetched);
    if (!bytes) {
        co_return QImage();
    }
    QImage image = decodeImage(*bytes, requestedSize);
    // Only bytes that decode are stored, so an error page sent with status 200 does not enter the
    // cache.
    if (!image.isNull()) {
        cache.write(url, *bytes);
    }
    co_return image;
}

} // namespace servers
