/*
 * Exposes the panel's rows to QML and turns each new row list into the smallest suitable change
 * signal. setRows() compares location ids in order: a different sequence resets the model, while
 * an equal one is updated in place with dataChanged for the rows that differ. data() derives the
 * icon, colour and flag source from the stored row on each request, so nothing derived has to be
 * kept in step.
 */
#include "app/locations/location_list_model.h"

#include "app/locations/locations_panel_rules.h"
#include "app/servers/network_image_provider.h"

#include <QColor>
#include <QVariantMap>

#include <algorithm>

namespace locations {

namespace {

// Compares ids and order only, so a new latency or favourite flag still counts as the same list;
// lists of different length are never equal.
bool sameLocations(const QList<LocationRow> &a, const QList<LocationRow> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const LocationRow &x, const LocationRow &y) { return x.locationId == y.locationId; });
}

QVariantList nodeLines(const QList<LocationRow::NodeLine> &nodes)
{
    QVariantList lines;
    lines.reserve(nodes.size());
    for (const LocationRow::NodeLine &node : nodes) {
        lines.append(QVariantMap{{QStringLiteral("name"), node.name}, {QStringLiteral("selected"), node.selected}});
    }
    return lines;
}

QString trailingIconName(TrailingMark mark)
{
    switch (mark) {
    case TrailingMark::Expanded:
        return QStringLiteral("keyboard_arrow_down");
    case TrailingMark::Check:
        return QStringLiteral("check");
    case TrailingMark::Chevron:
        break;
    }
    return QStringLiteral("chevron_right");
}

} // namespace

LocationListModel::LocationListModel(QObject *parent) : QAbstractListModel(parent) {}

// A valid parent has no children, which keeps the list flat.
int LocationListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant LocationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return {};
    }
    const LocationRow &row = m_rows.at(index.row());
    switch (role) {
    case LocationIdRole:
        return row.locationId;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case FlagSourceRole:
        return servers::networkImageSource(row.image);
    case FavouriteRole:
        return row.favourite;
    case SelectedRole:
        return row.selected;
    case LatencyMsRole:
        return row.latencyMs.value_or(-1);
    case LatencyColorRole:
        // An unknown latency grades as good and so gets that colour; LatencyMsRole is what tells
        // it apart, with -1.
        return panel::latencyColour(panel::latencyGrade(row.latencyMs));
    case ExpandableRole:
        return row.expandable;
    case ExpandedRole:
        return row.expanded;
    case NodesRole:
        return nodeLines(row.nodes);
    case TrailingIconRole:
        return trailingIconName(trailingMarkOf(row));
    case TrailingMarkedRole:
        return trailingMarkOf(row) == TrailingMark::Check;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationListModel::roleNames() const
{
    return {
        {LocationIdRole, "locationId"},     {NameRole, "name"},
        {FlagSourceRole, "flagSource"},     {FavouriteRole, "favourite"},
        {SelectedRole, "selected"},         {LatencyMsRole, "latencyMs"},
        {LatencyColorRole, "latencyColor"}, {ExpandableRole, "expandable"},
        {ExpandedRole, "expanded"},         {NodesRole, "nodes"},
        {TrailingIconRole, "trailingIcon"}, {TrailingMarkedRole, "trailingMarked"},
    };
}

void LocationListModel::setRows(QList<LocationRow> rows)
{
    if (!sameLocations(m_rows, rows)) {
        // Worked out before the move replaces the old rows; the signal follows the reset, so
        // listeners read the new count.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges) {
            emit countChanged();
        }
        return;
    }
    // Same rows in the same order: report each run of changed rows once.
    qsizetype runStart = -1;
    // Goes one step past the last row so that a run reaching the end is still reported. With 5
    // rows of which 1, 2 and 4 changed, step 3 reports 1 to 2 and step 5 reports 4 to 4. The
    // bounds test comes first to keep that extra step from reading a row.
    for (qsizetype i = 0; i <= rows.size(); ++i) {
        const bool changed = i < rows.size() && !(rows.at(i) == m_rows.at(i));
        if (changed) {
            m_rows[i] = rows.at(i);
            if (runStart < 0) {
                runStart = i;
            }
        } else if (runStart >= 0) {
            emit dataChanged(index(static_cast<int>(runStart)), index(static_cast<int>(i - 1)));
            runStart = -1;
        }
    }
}

} // namespace locations
