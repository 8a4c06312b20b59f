/*
 * Shows a QML page in a window, with the import path and network images set on the engine before a
 * page is created.
 */
#include "qml_page.h"

#include "app/servers/network_image_provider.h"

#include <QQmlComponent>

#include <cstdio>

namespace bench {

QmlPage::QmlPage(const QString &imageCacheDir, QSize windowSize)
{
    m_qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    servers::installNetworkImages(m_qml, {.cacheDirectory = imageCacheDir});
    m_window.resize(windowSize);
}

bool QmlPage::show(const QByteArray &qml)
{
    QQmlComponent component(&m_qml);
    component.setData(qml, QUrl());
    m_root.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!m_root) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(component.errorString()));
        return false;
    }
    // This parent makes the item draw in the window; m_root still owns it.
    m_root->setParentItem(m_window.contentItem());
    m_window.show();
    return true;
}

} // namespace bench
