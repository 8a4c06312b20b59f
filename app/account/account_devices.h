#pragma once

#include "app/ui/notice_accent.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace account {

class AuthService;

// What the profile screen's "All Devices" card shows and does: loads the account's devices
// (without those revoked here), removes one after the user confirmed, and tells the user how
// that went. A per-user container: sign-out discards it, which also drops late results.
class AccountDevices final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountDevices)
    Q_PROPERTY(QVariantList devices READ devicesList NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
public:
    struct Notice {
        QString icon; // Material icon name
        QString title;
        QString message;
        ui::NoticeAccent accent = ui::NoticeAccent::SuccessTeal;

        friend bool operator==(const Notice &, const Notice &) = default;
    };

    struct Dependencies {
        std::function<AuthService &()> service;
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<QCoro::Task<QString>()> localFingerprint;
        std::function<QCoro::Task<QStringList>()> revokedDeviceIds;
        std::function<void(Notice notice)> showNotice;
    };

    explicit AccountDevices(core::StateGraph &graph);
    explicit AccountDevices(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] const QJsonArray &devices() const { return m_devices; }
    [[nodiscard]] QVariantList devicesList() const;
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    [[nodiscard]] const QString &localDeviceId() const { return m_localDeviceId; }
    [[nodiscard]] const QString &localFingerprint() const { return m_localFingerprint; }

    // The list again from the backend. A later load's result overwrites an earlier one.
    QCoro::Task<> loadDevices();
    // Signs `device` out of the account; on success a notice and a fresh list, on failure a
    // notice with the reason (the list is not reloaded).
    QCoro::Task<> removeDevice(QJsonObject device);

    // The card's rows: the current device first, the others in list order.
    [[nodiscard]] QJsonArray sortedForDisplay() const;

signals:
    void changed();

private:
    static QCoro::Task<> runLoad(QPointer<AccountDevices> self);
    static QCoro::Task<> runRemove(QPointer<AccountDevices> self, QJsonObject device);

    Dependencies m_dependencies;
    QJsonArray m_devices;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_localDeviceId;
    QString m_localFingerprint;
};

} // namespace account
