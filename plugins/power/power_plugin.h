#pragma once

#include "engine/plugin_registry.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace plugins {

// Tells the module when the computer goes to sleep and when it has woken up (names in
// engine/channels/power_channel.h). The operating system's report arrives at prepareForSleep,
// the one entry point, which is also how tests put the computer to sleep and wake it.
class PowerPlugin final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PowerPlugin)
public:
    explicit PowerPlugin(engine::Channel &channel, QObject *parent = nullptr);

public slots:
    // logind's PrepareForSleep: true just before sleeping ("suspending"), false after waking
    // ("resumed").
    void prepareForSleep(bool sleeping);

private:
    QPointer<engine::Channel> m_channel;
};

// Where the plug-in hears about sleep; tests hand in their own. Without it the plug-in follows
// the operating system: logind on the system bus on Linux, the power broadcast on Windows.
struct PowerSources {
    std::function<void(PowerPlugin &plugin)> watchSleep;
};

// Opens the power channel; the plug-in lives as long as the registrar's lifetime object.
PowerPlugin *registerPowerPlugin(engine::PluginRegistrar &registrar, PowerSources sources = {});

} // namespace plugins
