/*
 * Loads the account's device list, hides the devices revoked on this computer, and signs single
 * devices out. Both operations are coroutines that hold the object through a QPointer and work on
 * their own copy of the dependencies, so the object may be destroyed while a request is pending;
 * they test the pointer before writing results back. A load publishes its list, the local device
 * id and the local fingerprint together, and the display order is computed from those three on
 * demand. A successful removal runs straight into a load, so the list shown afterwards comes from
 * the backend and not from a local edit.
 */
#include "app/account/account_devices.h"
#include "app/core/json_text.h"

#include "app/account/auth_service.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/device_id_service.h"
#include "app/profile/device_records.h"
#include "app/profile/sign_in_answer.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "app/ui/error_notice_text.h"
#include "app/ui/notice_service.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace account {

namespace {

// A key that was never written reads as an empty list, so nothing is filtered out of the loaded
// devices.
QCoro::Task<QStringList> storedRevokedIds()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getStringList(QLatin1String(storage::keys::kRevokedDeviceIds)).value_or(QStringList());
}

// The fingerprint this computer signs in with (its device details).
QCoro::Task<QString> fingerprintOf(AuthService *service)
{
    const profile::DeviceDetails details = co_await service->getDeviceDetails();
    co_return QString(details.deviceFingerprint);
}

// Used for the log lines of a load; the records themselves are passed on unchanged.
QString valueText(const QJsonObject &record, const char *key)
{
    return core::jsonText(record.value(QLatin1String(key)));
}

// Shared by both ways a removal can fail: a record without an id, and a request that threw.
AccountDevices::Notice failureNotice(const QString &message)
{
    return {QStringLiteral("error_outline"), QStringLiteral("Unable to remove device"), message,
            ui::NoticeAccent::RemoveRed};
}

} // namespace

AccountDevices::AccountDevices(core::StateGraph &graph) : AccountDevices(graphDependencies(graph)) {}

AccountDevices::AccountDevices(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

AccountDevices::Dependencies AccountDevices::graphDependencies(core::StateGraph &graph)
{
    // The callbacks keep a pointer to the graph, so the graph must outlive every copy of these
    // dependencies, including those held by running loads and removals. The service is looked up
    // at each call, whereas the secure storage is captured once, here.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .service = [app]() -> AuthService & { return app->read<AuthService>(); },
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .deviceId = profile::deviceIdReader(graph),
        .localFingerprint = [app] { return fingerprintOf(&app->read<AuthService>()); },
        .revokedDeviceIds = storedRevokedIds,
        .showNotice =
            [app](Notice notice) {
                app->read<ui::NoticeService>().showNotice(notice.icon, notice.title, notice.message, notice.accent);
            },
    };
}

QVariantList AccountDevices::devicesList() const { return sortedForDisplay().toVariantList(); }

QJsonArray AccountDevices::sortedForDisplay() const
{
    // Two passes keep the backend's order within each group. With A, B and C loaded and B being
    // this computer, the result is B, A, C; if no record matches, the order is unchanged.
    QJsonArray current;
    QJsonArray others;
    for (const QJsonValue &value : m_devices) {
        (profile::isCurrentDevice(value.toObject(), m_localFingerprint, m_localDeviceId) ? current : others)
            .append(value);
    }
    for (const QJsonValue &value : std::as_const(others)) {
        current.append(value);
    }
    return current;
}

QCoro::Task<> AccountDevices::loadDevices() { return runLoad(QPointer<AccountDevices>(this)); }

// Static, with a QPointer in place of `this`, because the object can disappear at any co_await.
// The first lines use `self` unchecked: a QCoro task starts running at the call, and both callers
// pass a live object.
QCoro::Task<> AccountDevices::runLoad(QPointer<AccountDevices> self)
{
    logSink(QStringLiteral("_loadDevices: START"));
    self->m_loading = true;
    self->m_error.reset();
    emit self->changed();
    // A copy in the coroutine's frame: the readers below are still called after a suspension, when
    // the members may already be gone.
    const Dependencies dependencies = self->m_dependencies;
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> reading = dependencies.readAccessToken();
        const std::optional<QString> token = co_await std::move(reading);
        logSink(QStringLiteral("_loadDevices: token=") + (token ? QStringLiteral("present") : QStringLiteral("null")));
        QCoro::Task<QString> idReading = dependencies.deviceId();
        const QString localId = co_await std::move(idReading);
        QCoro::Task<QString> fingerprintReading = dependencies.localFingerprint();
        const QString localFingerprint = co_await std::move(fingerprintReading);
        // Signed out, or an empty stored token: the throw leads to the catch below, which turns
        // the text into the published error. No request is sent in that case.
        if (!token || token->isEmpty()) {
            throw std::runtime_error("No token found");
        }
        if (!self) {
            co_return;
        }
        logSink(QStringLiteral("_loadDevices: localDeviceId=") + localId);
        logSink(QStringLiteral("_loadDevices: localFingerprint=") + localFingerprint);
        logSink(QStringLiteral("_loadDevices: fetching devices from API..."));
        QCoro::Task<QJsonArray> fetching = dependencies.service().fetchDevices(*token, localId, localFingerprint);
        const QJsonArray devices = co_await std::move(fetching);
        logSink(QStringLiteral("_loadDevices: API returned %1 devices").arg(devices.size()));
        QCoro::Task<QStringList> revokedReading = dependencies.revokedDeviceIds();
        const QStringList revokedTexts = co_await std::move(revokedReading);
        // The ids are stored as text and compared as numbers. With "7" and "x" stored, "x" is
        // skipped and the set holds 7, so devices 5, 7 and 9 are reduced to 5 and 9.
        QSet<qint64> revoked;
        for (const QString &text : revokedTexts) {
            bool ok = false;
            const qint64 id = text.toLongLong(&ok, 10);
            if (ok) {
                revoked.insert(id);
            }
        }
        QJsonArray kept;
        for (const QJsonValue &value : devices) {
            const std::optional<qint64> id = profile::deviceIdOf(value.toObject());
            // A record without a usable id cannot be matched against the revoked ones, so it stays
            // in the list.
            if (!id || !revoked.contains(*id)) {
                kept.append(value);
            }
        }
        logSink(QStringLiteral("_loadDevices: %1 devices after filter").arg(kept.size()));
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const QJsonObject record = kept.at(i).toObject();
            logSink(QStringLiteral("_loadDevices: device[%1] id=").arg(i) + valueText(record, "id")
                    + QStringLiteral(" device_id=") + valueText(record, "device_id") + QStringLiteral(" fingerprint=")
                    + valueText(record, "device_fingerprint") + QStringLiteral(" name=")
                    + valueText(record, "device_name") + QStringLiteral(" is_current=")
                    + valueText(record, "is_current"));
        }
        // Two more suspensions have passed since the last test, so the object must be tested again
        // before its members are written.
        if (!self) {
            co_return;
        }
        // All three are set before the single signal, because the display order depends on them
        // together; a signal in between would show new devices sorted by the old identity.
        self->m_localDeviceId = localId;
        self->m_localFingerprint = localFingerprint;
        self->m_devices = kept;
        self->m_loading = false;
        emit self->changed();
        logSink(QStringLiteral("_loadDevices: DONE ✓"));
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        logSink(QStringLiteral("_loadDevices: ERROR → ") + core::loggableErrorText(error));
    }
    // The previous list stays in place on failure; only the error and the loading mark change.
    if (self) {
        self->m_error = failure;
        self->m_loading = false;
        emit self->changed();
    }
}

QCoro::Task<> AccountDevices::removeDevice(QJsonObject device)
{
    return runRemove(QPointer<AccountDevices>(this), std::move(device));
}

QCoro::Task<> AccountDevices::runRemove(QPointer<AccountDevices> self, QJsonObject device)
{
    const Dependencies dependencies = self->m_dependencies;
    const std::optional<qint64> id = profile::deviceIdOf(device);
    // Checked before the loading mark is set, so a record without an id costs one notice and
    // neither a signal nor a request.
    if (!id) {
        dependencies.showNotice(failureNotice(QStringLiteral("This device has no valid ID.")));
        co_return;
    }
    self->m_loading = true;
    emit self->changed();
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> reading = dependencies.readAccessToken();
        const std::optional<QString> token = co_await std::move(reading);
        if (!token || token->isEmpty()) {
            throw std::runtime_error("No token found");
        }
        if (!self) {
            co_return;
        }
        QCoro::Task<QJsonObject> removing = dependencies.service().removeDevice(*id, *token);
        const QJsonObject answer = co_await std::move(removing);
        Q_UNUSED(answer)
        if (!self) {
            co_return;
        }
        dependencies.showNotice(
            {QStringLiteral("check_circle"), QStringLiteral("Device removed"),
             profile::firstNonEmptyField(device, {QStringLiteral("device_name"), QStringLiteral("name")},
                                         QStringLiteral("The device"))
                 + QStringLiteral(" has been logged out."),
             ui::NoticeAccent::SuccessTeal});
        // The loading mark is still set from above and the load sets it again, so watchers see no
        // idle moment between removal and reload. The load also ends the loading state, on success
        // and on failure.
        co_await runLoad(self);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        logSink(QStringLiteral("_removeDevice: ERROR → ") + core::loggableErrorText(error));
    }
    if (self) {
        self->m_loading = false;
        emit self->changed();
        // Strips the technical prefix, 11 characters long, from the text shown: "Exception:
        // timeout" becomes "timeout".
        const qsizetype prefix = failure.indexOf(QLatin1String("Exception: "));
        if (prefix >= 0) {
            failure.remove(prefix, 11);
        }
        dependencies.showNotice(failureNotice(failure));
    }
}

} // namespace account
