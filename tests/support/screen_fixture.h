#pragma once

#include "app/account/auth_controller.h"
#include "app/core/detached_task.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "engine/channel_names.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "support/ui_harness.h"

#include <QAccessible>
#include <QTest>

namespace screentest {

// The test's own profile folder and the local backend, which also answers for the public-IP
// echo service: nothing leaves the machine.
[[nodiscard]] inline core::AppConfig useLocalSettings(const QString &profileDir, testsupport::BackendFixture &backend)
{
    core::AppConfig config = testsupport::useTestSettings({.dataDir = profileDir, .backendBaseUrl = backend.baseUrl()});
    config.publicIpEchoUrl = backend.url(QStringLiteral("/ip"));
    return config;
}

// The root application in a window, as the screens of the signed-in and signed-out app meet it:
// the encrypted store (in the test's own folder) and device information behind their channels.
class AppWindow final {
public:
    AppWindow(const QString &profileDir, core::AppConfig config, ui::ThemeMode mode = ui::ThemeMode::Light)
        : ui(mode, std::move(config))
    {
        auto secureStorage = ui.plugins.registrarFor(QLatin1String(engine::channels::kSecureStorage));
        plugins::registerSecureStoragePlugin(secureStorage,
                                             {.directory = profileDir, .keySource = plugins::StoreKeySource::KeyFile});
        auto deviceInfo = ui.plugins.registrarFor(QLatin1String(engine::channels::kDeviceInfo));
        plugins::registerDeviceInfoPlugin(deviceInfo);
        loaded = ui.load(QStringLiteral("AppRoot.qml")) != nullptr;
        // Typed keys go to the focused field of the active window only.
        ui.window.requestActivate();
        loaded = loaded && QTest::qWaitForWindowActive(&ui.window);
    }

    ui::Navigator &navigator() { return ui.graph.read<ui::Navigator>(); }
    ui::NoticeService &notices() { return ui.graph.read<ui::NoticeService>(); }

    // Signs the local backend's demo user in, as the sign-in screen would; true once signed in.
    [[nodiscard]] bool signInDemoUser()
    {
        auto &auth = account::authProvider(ui.graph);
        core::startDetached(auth.login(QStringLiteral("demo@zembrelvpn.test"), QStringLiteral("zembrel-demo-2026")),
                            QStringLiteral("Test sign-in"));
        return QTest::qWaitFor([&auth] { return auth.state().isAuthenticated; }, 8000);
    }

    // The item of that name, preferring a shown one: a screen covered by another one on the
    // stack keeps its (hidden) controls.
    [[nodiscard]] QQuickItem *find(const QString &name) const
    {
        QQuickItem *root =
            ui.window.contentItem()->parentItem() ? ui.window.contentItem()->parentItem() : ui.window.contentItem();
        QQuickItem *shown = findShown(root, name);
        return shown ? shown : ui.find(name);
    }
    static QQuickItem *findShown(QQuickItem *item, const QString &name)
    {
        if (!item || !item->isVisible()) {
            return nullptr;
        }
        if (item->objectName() == name) {
            return item;
        }
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findShown(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    [[nodiscard]] QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // The item of that name exists and is shown, and no screen is sliding in or out.
    [[nodiscard]] bool shows(const QString &name) const
    {
        QQuickItem *item = find(name);
        QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
        return item && item->isVisible() && stack && !stack->property("busy").toBool();
    }

    // Clicks into the field and types `text` (ASCII) after whatever it holds.
    void typeInto(const QString &name, const QString &text)
    {
        ui.click(find(name));
        for (const QChar character : text) {
            QTest::keyClick(&ui.window, character.toLatin1());
        }
    }
    void click(const QString &name) { ui.click(find(name)); }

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
