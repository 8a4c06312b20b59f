#pragma once

#include "control/control_protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace core {
class StateGraph;
}

namespace shell {

// What zembrelvpn-cli and a second start of the client may ask of the running client, mapped
// onto the controllers and state containers of the graph, exactly as the screens use them: the
// command line holds no rule of its own, and the screens see every change it makes. Containers
// are read from the graph anew after every wait, so sign-out or a catalogue reload in between
// never leaves a command holding a discarded one. Failures come back as the client's own
// plain-language message.
class ClientCommands final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientCommands)
public:
    // `showWindow` brings the main window to the front, out of the tray if need be.
    ClientCommands(core::StateGraph &graph, std::function<QCoro::Task<>()> showWindow, QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<control::Reply> answer(control::Request request);

private:
    using Self = QPointer<ClientCommands>;

    static QCoro::Task<control::Reply> activate(Self self, QJsonObject arguments);
    static QCoro::Task<control::Reply> status(Self self);
    static QCoro::Task<control::Reply> listLocations(Self self, QJsonObject arguments);
    static QCoro::Task<control::Reply> connectTo(Self self, QJsonObject arguments);
    static QCoro::Task<control::Reply> disconnectVpn(Self self, QJsonObject arguments);
    static QCoro::Task<control::Reply> storeSwitch(QString key, QJsonObject arguments);
    static QCoro::Task<control::Reply> login(Self self, QJsonObject arguments);
    static QCoro::Task<control::Reply> logout(Self self);
    static QCoro::Task<control::Reply> listDevices(Self self);
    static QCoro::Task<control::Reply> removeDevice(Self self, QJsonObject arguments);
    // The connection as `status` shows it, read from the graph now.
    static QCoro::Task<QJsonObject> statusRecord(Self self);
    // Waits until the connection is neither connecting nor reconnecting; false when the client
    // went away meanwhile.
    static QCoro::Task<bool> connectionSettled(Self self);
    // Waits for the catalogue's first load; false when the client went away meanwhile.
    static QCoro::Task<bool> catalogueLoaded(Self self);

    core::StateGraph &m_graph;
    std::function<QCoro::Task<>()> m_showWindow;
};

} // namespace shell
