#pragma once

#include "app/servers/network_image_loader.h"

#include <QCoroImageProvider>
#include <QString>
#include <QUrl>

#include <memory>

class QQmlEngine;

namespace servers {

// Serves "image://network/<URL in base64url>" to QML Image elements. Qt asks for pictures
// on its image loading thread; the load itself runs on the thread that created the provider
// (the GUI thread, where the program's HTTP clients live), which also reports the answer.
class NetworkImageProvider final : public QCoro::ImageProvider {
public:
    static constexpr auto kProviderId = "network";

    explicit NetworkImageProvider(NetworkImageLoader::Settings settings = {});

    QCoro::Task<QImage> asyncRequestImage(const QString &id, const QSize &requestedSize) override;

private:
    std::shared_ptr<const NetworkImageLoader> m_loader;
    QThread *m_loaderThread;
};

// The source that shows the picture at `url` through the provider; empty for an empty URL.
[[nodiscard]] QString networkImageSource(const QString &url);

// Registers the provider on `engine` (which takes ownership).
void installNetworkImages(QQmlEngine &engine, NetworkImageLoader::Settings settings = {});

} // namespace servers
