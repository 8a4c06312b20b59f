#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/core/followed_container.h"

#include <optional>

namespace account {
class AccountDevices;
}

namespace account {

// The "All Devices" card of the profile page: which one of progress, failure line, rows or
// "No devices found" it shows, the rows as drawn (current device first), and the remove flow,
// which asks about one row and removes that row's record once the user said yes.
// Not final: QML wraps creatable types in a class derived from them.
class DevicesCardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(DevicesCardViewModel)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(Content content READ content NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString removalQuestion READ removalQuestion NOTIFY removalChanged)
    Q_PROPERTY(QColor removeRed READ removeRed CONSTANT)
public:
    // What the card shows under its title: exactly one of these.
    enum Content : int { Loading, Failed, Empty, Rows };
    Q_ENUM(Content)

    explicit DevicesCardViewModel(QObject *parent = nullptr);
    explicit DevicesCardViewModel(core::StateGraph &graph, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const;
    // A load failed (a missing token included); the card then shows only "Unable to load devices".
    [[nodiscard]] bool failed() const;
    // One map per row: "title", "subtitle", "icon", "current" (the "CURRENT" badge instead of a
    // remove button).
    [[nodiscard]] QVariantList rows() const;
    // The progress while loading, else the failure line, else the rows or "No devices found".
    [[nodiscard]] Content content() const;
    // "Are you sure you want to logout from <title>?" while a removal is being asked about.
    [[nodiscard]] QString removalQuestion() const { return m_removalQuestion; }
    [[nodiscard]] static QColor removeRed();

    Q_INVOKABLE void refresh();
    // The remove button of a row: remembers that row's record and asks through removalRequested.
    Q_INVOKABLE void requestRemoval(int row);
    // "Yes" in the dialog: removes the remembered record.
    Q_INVOKABLE void confirmRemoval();
    // "Cancel", Escape or a click outside the dialog.
    Q_INVOKABLE void cancelRemoval();

signals:
    void changed();
    void removalChanged();
    void removalRequested();

private:
    core::FollowedContainer<account::AccountDevices> m_model;
    std::optional<QJsonObject> m_pendingRemoval;
    QString m_removalQuestion;
};

} // namespace account
