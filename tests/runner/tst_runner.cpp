#include "engine/engine_project.h"
#include "engine/plugin_registry.h"
#include "runner/command_line.h"
#include "runner/plugin_registration.h"
#include "runner/runner_host.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

class RunnerTest final : public QObject {
    Q_OBJECT
private slots:
    void argumentsAreConvertedToUtf8_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("converted");
        QTest::newRow("ascii") << QByteArray("--log") << QStringLiteral("--log");
        QTest::newRow("non-latin") << QByteArray("--name=\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2") << QStringLiteral("--name=Київ");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x9b\xa1") << QStringLiteral("🛡");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("invalid byte") << QByteArray("ab\xff") << QString();
        QTest::newRow("truncated sequence") << QByteArray("\xe2\x82") << QString();
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << QString();
    }

    void argumentsAreConvertedToUtf8()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, converted);
        const QStringList result = runner::argumentsAsUtf8(std::vector<QByteArray>{QByteArray("first"), raw, QByteArray("last")});
        QCOMPARE(result, QStringList({QStringLiteral("first"), converted, QStringLiteral("last")}));
    }

    void theProgramPathIsNotAnArgument()
    {
        char program[] = "/opt/zembrelvpn/zembrelvpn";
        char config[] = "--config";
        char *argv[] = {program, config, nullptr};
        QCOMPARE(runner::argumentsAsUtf8(2, argv), QStringList{QStringLiteral("--config")});
    }

    void theEightPlugInsRegisterInTheirOrder()
    {
        engine::PluginRegistry registry;
        runner::registerPlugins(registry, {});
        QCOMPARE(registry.registeredPlugins(),
                 QStringList({QStringLiteral("connectivity"), QStringLiteral("secure_storage"), QStringLiteral("device_info"),
                              QStringLiteral("screen"), QStringLiteral("tray"), QStringLiteral("url_launcher"),
                              QStringLiteral("window_manager"), QStringLiteral("wireguard")}));
    }

    void aMissingModuleFailsCreation()
    {
        QTemporaryDir emptyInstall;
        runner::RunnerHost host(engine::EngineProject::forExecutableDir(emptyInstall.path()), {}, {});
        QVERIFY(!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720)));
    }

    void theHostStartsTheModuleInItsWindow()
    {
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"({"data_dir": "%1"})").arg(profile.path()).toUtf8());
        config.close();

        runner::RunnerHost host(engine::EngineProject::forExecutableDir(QStringLiteral(ZEMBREL_TEST_EXECUTABLE_DIR)),
                                {QStringLiteral("--config"), configPath}, {});
        QVERIFY(host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(host.window()->isVisible());
        // The module takes the window over as soon as it starts.
        QTRY_COMPARE(host.window()->title(), QStringLiteral("Zembrel VPN"));
        QTRY_COMPARE(host.window()->size(), QSize(1000, 700));
        const auto hasRoot = [&host] {
            const auto items = host.window()->contentItem()->childItems();
            return std::any_of(items.begin(), items.end(),
                               [](const QQuickItem *item) { return item->objectName() == QLatin1String("appRoot"); });
        };
        QTRY_VERIFY(hasRoot());
    }
};

QTEST_MAIN(RunnerTest)
#include "tst_runner.moc"
