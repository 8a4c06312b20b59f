/*
 * Presents the account's device list to QML and carries the question and answer before a device is
 * removed. Reads go straight to the shared AccountDevices model, whose change signal is passed on
 * as `changed` so that bindings read again. Loading and removing start as detached tasks. The one
 * state kept here is the removal: requestRemoval must come first, then confirmRemoval or
 * cancelRemoval ends it.
 */
#include "app/account/devices_card_view_model.h"

#include "app/account/account_devices.h"
#include "app/account/device_row.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/profile/device_records.h"
#include "app/ui/notice_accent.h"
#include "app/ui/qml_graph.h"

#include <QVariantMap>

namespace account {

DevicesCardViewModel::DevicesCardViewModel(QObject *parent) : DevicesCardViewModel(ui::QmlGraph::graph(), parent) {}

DevicesCardViewModel::DevicesCardViewModel(core::StateGraph &graph, QObject *parent)
    : QObject(parent),
      m_model(
          graph, this,
          [this](account::AccountDevices &model, QObject *context) {
              // With `context` as the receiver, Qt drops this connection when that object is
              // destroyed.
              connect(&model, &account::AccountDevices::changed, context, [this] { emit changed(); });
          },
          [this] { emit changed(); })
{
    static_cast<void>(m_model.get());
}

bool DevicesCardViewModel::loading() const { return m_model->isLoading(); }

bool DevicesCardViewModel::failed() const { return m_model->error().has_value(); }

QVariantList DevicesCardViewModel::rows() const
{
    QVariantList rows;
    // requestRemoval indexes this same sorted list, so rows must be neither skipped nor reordered
    // here.
    for (const QJsonValue &value : m_model->sortedForDisplay()) {
        const QJsonObject record = value.toObject();
        rows.append(QVariantMap{
            {QStringLiteral("title"), deviceTitle(record)},
            {QStringLiteral("subtitle"), deviceSubtitle(record)},
            {QStringLiteral("icon"), deviceIconName(record)},
            {QStringLiteral("current"),
             profile::isCurrentDevice(record, m_model->localFingerprint(), m_model->localDeviceId())},
        });
    }
    return rows;
}

DevicesCardViewModel::Content DevicesCardViewModel::content() const
{
    // Loading wins over an earlier error, so a retry after a failure shows progress.
    if (loading()) {
        return Loading;
    }
    if (failed()) {
        return Failed;
    }
    return m_model->sortedForDisplay().isEmpty() ? Empty : Rows;
}

QColor DevicesCardViewModel::removeRed() { return ui::accentColor(ui::NoticeAccent::RemoveRed); }

void DevicesCardViewModel::refresh()
{
    // A refresh during a running load is ignored, so repeated clicks start no second one.
    if (!m_model->isLoading()) {
        core::startDetached(m_model->loadDevices(), QStringLiteral("Refreshing the account's devices"));
    }
}

void DevicesCardViewModel::requestRemoval(int row)
{
    const QJsonArray records = m_model->sortedForDisplay();
    // The index comes from QML and may be out of date if the list shrank since the rows were
    // drawn.
    if (row < 0 || row >= records.size()) {
        return;
    }
    // Keeps the record, not the index: a reload while the dialog is open may move the rows, and
    // "yes" must still mean the device named in the question.
    m_pendingRemoval = records.at(row).toObject();
    m_removalQuestion =
        QStringLiteral("Are you sure you want to logout from ") + deviceTitle(*m_pendingRemoval) + QStringLiteral("?");
    // Announced before the request, so the dialog's text is up to date when it is asked to open.
    emit removalChanged();
    emit removalRequested();
}

void DevicesCardViewModel::confirmRemoval()
{
    if (!m_pendingRemoval) {
        return;
    }
    // Emptied before the task starts, so a second "yes" finds nothing to remove.
    const QJsonObject record = *std::exchange(m_pendingRemoval, std::nullopt);
    core::startDetached(m_model->removeDevice(record), QStringLiteral("Removing a device"));
}

void DevicesCardViewModel::cancelRemoval() { m_pendingRemoval.reset(); }

} // namespace account
