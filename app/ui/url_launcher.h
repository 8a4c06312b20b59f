#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace engine {
class Channel;
}

namespace core {
class StateGraph;
}

namespace ui {

// Opens links in an external application (the system browser) through the URL launcher
// plug-in. Neither operation throws: a missing or failing facility answers false.
class UrlLauncher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlLauncher)
public:
    explicit UrlLauncher(core::StateGraph &graph);
    explicit UrlLauncher(engine::Channel *channel, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<bool> canLaunch(QUrl url);
    [[nodiscard]] QCoro::Task<bool> launch(QUrl url);

private:
    static QCoro::Task<bool> ask(QPointer<engine::Channel> channel, QString operation, QUrl url);

    QPointer<engine::Channel> m_channel;
};

} // namespace ui
