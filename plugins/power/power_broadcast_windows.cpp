#include "plugins/power/power_plugin.h"
#include "plugins/power/sleep_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace plugins {

namespace {

// Windows sends WM_POWERBROADCAST to every top-level window: PBT_APMSUSPEND before sleeping,
// PBT_APMRESUMEAUTOMATIC after every wake (PBT_APMRESUMESUSPEND follows only when a person
// woke it, so it would report some wakes twice).
class PowerBroadcastFilter final : public QAbstractNativeEventFilter {
public:
    explicit PowerBroadcastFilter(PowerPlugin &plugin) : m_plugin(&plugin) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !m_plugin) {
            return false;
        }
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_POWERBROADCAST) {
            return false;
        }
        if (msg->wParam == PBT_APMSUSPEND) {
            m_plugin->prepareForSleep(true);
        } else if (msg->wParam == PBT_APMRESUMEAUTOMATIC) {
            m_plugin->prepareForSleep(false);
        }
        return false;
    }

private:
    QPointer<PowerPlugin> m_plugin;
};

} // namespace

void watchSystemSleep(PowerPlugin &plugin)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    auto *filter = new PowerBroadcastFilter(plugin);
    application->installNativeEventFilter(filter);
    QObject::connect(&plugin, &QObject::destroyed, application, [filter] {
        if (QCoreApplication *running = QCoreApplication::instance()) {
            running->removeNativeEventFilter(filter);
        }
        delete filter;
    });
}

} // namespace plugins
