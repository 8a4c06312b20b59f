#pragma once

#include "app/core/state_graph.h"
#include "app/shell/ui_setup.h"
#include "app/ui/qml_graph.h"
#include "app/ui/theme_mode.h"
#include "engine/plugin_registry.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace uitest {

// One window with the app's QML engine and a state graph the test prepares, opened to the QML
// singletons and view-models. Build the graph's overrides before load().
class UiHarness final {
public:
    explicit UiHarness(ui::ThemeMode mode = ui::ThemeMode::Light,
                       core::AppConfig config = core::AppConfig::productionDefaults())
        : graph(std::move(config), &plugins)
    {
        graph.overrideWith<ui::AppThemeMode>(
            [mode](core::StateGraph &) { return std::make_unique<ui::AppThemeMode>(mode); });
        shell::prepareUi(engine);
        window.resize(1000, 700);
    }
    ~UiHarness() { delete m_root; }
    Q_DISABLE_COPY_MOVE(UiHarness)

    // Creates `file` of the module ("AppRoot.qml") with `properties` inside the window; the
    // root application once its screen stack, read off the GUI thread, is ready.
    QQuickItem *load(const QString &file, const QVariantMap &properties = {})
    {
        if (!create(file, properties)) {
            return nullptr;
        }
        if (m_root->property("ready").isValid()
            && !QTest::qWaitFor([this] { return m_root->property("ready").toBool(); })) {
            qWarning().noquote() << file << "never became ready";
            return nullptr;
        }
        return m_root;
    }

    // Creates `file` as load() does and returns at once.
    QQuickItem *create(const QString &file, const QVariantMap &properties = {})
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Zembrel/App/") + file));
        QObject *created = component.createWithInitialProperties(properties);
        m_root = qobject_cast<QQuickItem *>(created);
        if (!m_root) {
            qWarning().noquote() << component.errorString();
            delete created;
            return nullptr;
        }
        m_root->setParentItem(window.contentItem());
        m_root->setSize(window.size());
        window.show();
        return m_root;
    }

    [[nodiscard]] QQuickItem *root() const { return m_root; }

    // The first item of that object name in the window's item tree (popups included).
    [[nodiscard]] QQuickItem *find(const QString &name) const
    {
        return findIn(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem(),
                      name);
    }

    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (!item) {
            return nullptr;
        }
        if (item->objectName() == name) {
            return item;
        }
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    // What a screen reader learns about the item.
    static QAccessibleInterface *accessible(QQuickItem *item) { return QAccessible::queryAccessibleInterface(item); }
    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *interface = accessible(item);
        return interface ? interface->text(QAccessible::Name) : QString();
    }
    static QAccessible::Role accessibleRole(QQuickItem *item)
    {
        QAccessibleInterface *interface = accessible(item);
        return interface ? interface->role() : QAccessible::NoRole;
    }

    // A real mouse click in the middle of the item, once no screen is sliding or fading in
    // (the screen stack takes no input meanwhile).
    void click(QQuickItem *item)
    {
        QQuickItem *stack = find(QStringLiteral("screenStack"));
        QTRY_VERIFY(!stack || !stack->property("busy").toBool());
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QQuickWindow window;
    QQmlEngine engine;
    engine::PluginRegistry plugins{&window};
    core::StateGraph graph;
    ui::QmlGraph qmlGraph{graph};

private:
    QQuickItem *m_root = nullptr;
};

} // namespace uitest
