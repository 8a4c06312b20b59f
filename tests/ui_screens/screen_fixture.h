#pragma once

#include "app/shell/navigator.h"
#include "app/shell/notice_service.h"
#include "engine/channel_names.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "ui/ui_harness.h"

#include <QAccessible>
#include <QTest>

namespace screentest {

// The root application in a window, as the screens of the signed-in and signed-out app meet it:
// the encrypted store (in the test's own folder) and device information behind their channels.
class AppWindow final {
public:
    explicit AppWindow(const QString &profileDir, shell::ThemeMode mode = shell::ThemeMode::Light) : ui(mode)
    {
        auto secureStorage = ui.plugins.registrarFor(QLatin1String(engine::channels::kSecureStorage));
        plugins::registerSecureStoragePlugin(secureStorage,
                                             {.directory = profileDir, .keySource = plugins::StoreKeySource::KeyFile});
        auto deviceInfo = ui.plugins.registrarFor(QLatin1String(engine::channels::kDeviceInfo));
        plugins::registerDeviceInfoPlugin(deviceInfo);
        loaded = ui.load(QStringLiteral("AppRoot.qml")) != nullptr;
    }

    shell::Navigator &navigator() { return ui.graph.read<shell::Navigator>(); }
    shell::NoticeService &notices() { return ui.graph.read<shell::NoticeService>(); }

    [[nodiscard]] QQuickItem *find(const QString &name) const { return ui.find(name); }
    // The item of that name once it exists and is shown.
    [[nodiscard]] bool shows(const QString &name) const
    {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    }

    // Clicks into the field and types `text` (ASCII) after whatever it holds.
    void typeInto(const QString &name, const QString &text)
    {
        ui.click(ui.find(name));
        for (const QChar character : text) {
            QTest::keyClick(&ui.window, character.toLatin1());
        }
    }
    void click(const QString &name) { ui.click(ui.find(name)); }

    [[nodiscard]] QQuickItem *currentScreen() const
    {
        QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    uitest::UiHarness ui;
    bool loaded = false;
};

[[nodiscard]] inline QAccessible::State accessibleState(QQuickItem *item)
{
    QAccessibleInterface *interface = uitest::UiHarness::accessible(item);
    return interface ? interface->state() : QAccessible::State();
}

// A control as a screen reader meets it: present, named, of the expected role.
inline void checkControl(const AppWindow &app, const QString &objectName, const QString &name, QAccessible::Role role)
{
    QQuickItem *item = app.find(objectName);
    QVERIFY2(item, qPrintable(objectName + " is missing"));
    QCOMPARE(uitest::UiHarness::accessibleName(item), name);
    QCOMPARE(uitest::UiHarness::accessibleRole(item), role);
}

} // namespace screentest
