#include "app/servers/network_image_provider.h"

#include <QCoroThread>
#include <QQmlEngine>
#include <QThread>

namespace servers {

NetworkImageProvider::NetworkImageProvider(NetworkImageLoader::Settings settings)
    : m_loader(std::make_shared<const NetworkImageLoader>(std::move(settings))),
      m_loaderThread(QThread::currentThread())
{
}

QCoro::Task<QImage> NetworkImageProvider::asyncRequestImage(const QString &id, const QSize &requestedSize)
{
    // The arguments are references into the caller: copy them before the first suspension.
    const QUrl url(QString::fromUtf8(
        QByteArray::fromBase64(id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    const QSize size = requestedSize;
    const std::shared_ptr<const NetworkImageLoader> loader = m_loader;

    co_await QCoro::moveToThread(m_loaderThread);
    auto loading = loader->load(url, size);
    // The answer is reported from here; Qt queues it to the image loading thread.
    co_return co_await std::move(loading);
}

QString networkImageSource(const QString &url)
{
    if (url.isEmpty()) {
        return {};
    }
    return QStringLiteral("image://") + QLatin1String(NetworkImageProvider::kProviderId) + QLatin1Char('/')
           + QString::fromLatin1(url.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void installNetworkImages(QQmlEngine &engine, NetworkImageLoader::Settings settings)
{
    engine.addImageProvider(QLatin1String(NetworkImageProvider::kProviderId),
                            new NetworkImageProvider(std::move(settings)));
}

} // namespace servers
