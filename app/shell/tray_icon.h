#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace engine {
class Channel;
}

namespace shell {

// One entry of the tray icon's context menu: a keyed, labelled entry or a separator.
struct TrayMenuEntry {
    QString key;
    QString label;
    bool separator = false;
};

// Typed access to the system-tray plug-in. Every operation throws engine::ChannelError when
// the facility fails, including on a desktop without a tray.
class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)
public:
    explicit TrayIcon(engine::Channel &channel, QObject *parent = nullptr);

    // Whether this desktop shows tray icons at all.
    [[nodiscard]] QCoro::Task<bool> isAvailable();
    // Shows the icon from an image file.
    [[nodiscard]] QCoro::Task<> setIcon(QString filePath);
    [[nodiscard]] QCoro::Task<> setToolTip(QString text);
    [[nodiscard]] QCoro::Task<> setContextMenu(QList<TrayMenuEntry> entries);
    [[nodiscard]] QCoro::Task<> removeIcon();
    // A desktop notification; it needs no icon.
    [[nodiscard]] QCoro::Task<> notify(QString title, QString message);

signals:
    void leftMouseDown();
    void menuItemClicked(const QString &key);

private:
    QPointer<engine::Channel> m_channel;
};

} // namespace shell
