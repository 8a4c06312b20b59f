/*
 * Checks how calls travel through a channel to a plug-in's handler and how answers, failures and
 * events come back. A test installs a coroutine as the handler, or leaves it out, then invokes an
 * operation and awaits the answer. Failures are expected as `ChannelError` whichever way they
 * arise, so the tests compare its message. The registry tests cover channels looked up by name and
 * the list of registered plug-ins.
 */
#include "engine/channel.h"
#include "engine/channel_error.h"
#include "engine/plugin_registry.h"
#include "support/test_support.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using testsupport::await;

class ChannelsTest final : public QObject {
    Q_OBJECT
private slots:
    void operationsReachTheHandlerWithTheirArguments()
    {
        engine::Channel channel(QStringLiteral("echo"));
        // The parameters are taken by value, so they live in the coroutine's frame for as long as
        // it runs.
        channel.setHandler([](QString operation, QVariantMap arguments) -> QCoro::Task<QVariant> {
            // Both values go into one `arg` call, which fills the places in a single pass: "greet"
            // and "wg0" give "greet:wg0", and a "%2" inside the operation would stay as it is.
            co_return QStringLiteral("%1:%2").arg(operation, arguments.value(QStringLiteral("name")).toString());
        });
        const QVariant answer =
            await(channel.invoke(QStringLiteral("greet"), {{QStringLiteral("name"), QStringLiteral("wg0")}}));
        QCOMPARE(answer.toString(), QStringLiteral("greet:wg0"));
    }

    void aChannelWithoutPluginFailsPlainly_data()
    {
        QTest::addColumn<bool>("markedUnavailable");
        QTest::newRow("never opened") << false;
        QTest::newRow("plug-in not built") << true;
    }

    void aChannelWithoutPluginFailsPlainly()
    {
        QFETCH(bool, markedUnavailable);
        engine::PluginRegistry registry;
        // No handler is set on this channel, so both rows end in a failure; they differ only in
        // whether it was also marked unavailable.
        engine::Channel *channel = registry.channel(QStringLiteral("tray"));
        if (markedUnavailable) {
            channel->setUnavailable(QStringLiteral("not built into this client yet"));
        }
        try {
            await(channel->invoke(QStringLiteral("setIcon")));
            QFAIL("expected a failure");
        } catch (const engine::ChannelError &error) {
            // Only fragments are checked, which leaves the rest of the wording free to differ
            // between the rows. The operation's name must be among them, so that the message tells
            // which call failed.
            QVERIFY2(error.message().contains(QLatin1String("not available")), qPrintable(error.message()));
            QVERIFY(error.message().contains(QLatin1String("setIcon")));
        }
    }

    // Whatever a plug-in throws reaches the caller as ChannelError with the plug-in's words, so
    // facades catch one type.
    void pluginFailuresArriveAsChannelError_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("channel error") << 0 << QStringLiteral("the store is locked");
        QTest::newRow("standard exception") << 1 << QStringLiteral("keyring answered: no such secret");
        // A thrown int carries no text, so the message is composed from the channel's name,
        // "store", and the operation, "read". The two rows above expect the thrown words
        // unchanged.
        QTest::newRow("anything else") << 2 << QStringLiteral("store failed: \"read\" ended with an unknown error");
    }

    void pluginFailuresArriveAsChannelError()
    {
        QFETCH(int, thrown);
        QFETCH(QString, expectedText);
        engine::Channel channel(QStringLiteral("store"));
        channel.setHandler([thrown](QString, QVariantMap) -> QCoro::Task<QVariant> {
            switch (thrown) {
            case 0:
                throw engine::ChannelError(QStringLiteral("the store is locked"));
            case 1:
                throw std::runtime_error("keyring answered: no such secret");
            default:
                throw 42;
            }
            // Never reached, yet needed: `co_return` is what makes this lambda a coroutine, so the
            // exceptions above end up in the task instead of leaving the call directly.
            co_return QVariant{};
        });
        try {
            await(channel.invoke(QStringLiteral("read")));
            QFAIL("expected a failure");
        } catch (const engine::ChannelError &error) {
            QCOMPARE(error.message(), expectedText);
        }
    }

    void invokeChannelCallsALiveChannelAndRefusesAGoneOne()
    {
        // Owned through a pointer so the test can destroy the channel midway and call again
        // through the same handle.
        auto channel = std::make_unique<engine::Channel>(QStringLiteral("window_manager"));
        channel->setHandler([](QString operation, QVariantMap) -> QCoro::Task<QVariant> { co_return operation; });
        // A `QPointer` turns null when its object is destroyed, which lets the second call notice
        // that the channel is gone.
        const QPointer<engine::Channel> handle(channel.get());
        QCOMPARE(await(engine::invokeChannel(handle, QStringLiteral("the window facility"), QStringLiteral("show")))
                     .toString(),
                 QStringLiteral("show"));

        channel.reset();
        try {
            await(engine::invokeChannel(handle, QStringLiteral("the window facility"), QStringLiteral("show")));
            QFAIL("expected a failure");
        } catch (const engine::ChannelError &error) {
            // The text begins with the description passed as the second argument, not with the
            // channel's own name.
            QCOMPARE(error.message(), QStringLiteral("the window facility is not available"));
        }
    }

    void eventsReachListeners()
    {
        engine::PluginRegistry registry;
        engine::Channel *channel = registry.channel(QStringLiteral("window_manager"));
        // The spy records only what is emitted after its creation, so it must exist before the
        // event is pushed.
        QSignalSpy spy(channel, &engine::Channel::event);
        channel->pushEvent(QStringLiteral("close"), {{QStringLiteral("source"), QStringLiteral("button")}});
        // Checked without running an event loop: the signal has to be emitted within `pushEvent`
        // itself.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("close"));
    }

    void registryHandsOutOneChannelPerNameAndRemembersRegistrationOrder()
    {
        engine::PluginRegistry registry;
        auto first = registry.registrarFor(QStringLiteral("connectivity"));
        auto second = registry.registrarFor(QStringLiteral("secure_storage"));
        // Compares addresses: two plug-ins that ask for the same name must get the same object,
        // not two equal channels.
        QCOMPARE(first.channel(QStringLiteral("shared")), second.channel(QStringLiteral("shared")));
        // The list follows the order of the `registrarFor` calls; asking for the channel "shared"
        // adds no entry.
        QCOMPARE(registry.registeredPlugins(),
                 QStringList({QStringLiteral("connectivity"), QStringLiteral("secure_storage")}));
    }
};

QTEST_GUILESS_MAIN(ChannelsTest)
#include "tst_channels.moc"
