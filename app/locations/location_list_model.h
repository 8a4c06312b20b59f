#pragma once

#include "app/locations/location_row.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace locations {

// The rows of the locations panel for its ListView. Replacing the rows with the same locations
// in the same order only reports the rows that changed, so a latency update or a heart does not
// rebuild thousands of delegates or move the scroll position.
// Not final: QML registration derives from it.
class LocationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the locations panel's view-model")
    Q_DISABLE_COPY_MOVE(LocationListModel)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        LocationIdRole = Qt::UserRole + 1,
        NameRole,
        FlagSourceRole, // the flag picture through the network image provider; "" without one
        FavouriteRole,
        SelectedRole,
        LatencyMsRole, // -1 while unknown
        LatencyColorRole,
        ExpandableRole,
        ExpandedRole,
        NodesRole,          // list of {name, selected}
        TrailingIconRole,   // the icon name of the row's trailing mark
        TrailingMarkedRole, // the trailing mark is the selected location's tick
    };
    Q_ENUM(Role)

    explicit LocationListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] const QList<LocationRow> &rows() const { return m_rows; }

    void setRows(QList<LocationRow> rows);

signals:
    void countChanged();

private:
    QList<LocationRow> m_rows;
};

} // namespace locations
