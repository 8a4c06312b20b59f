#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace locations {

// One row of the locations panel as it is drawn.
struct LocationRow {
    struct NodeLine {
        QString name;
        bool selected = false;

        friend bool operator==(const NodeLine &, const NodeLine &) = default;
    };

    qint64 locationId = 0;
    QString name;
    QString image; // flag picture URL
    bool favourite = false;
    bool selected = false;
    std::optional<int> latencyMs;
    bool expandable = false;
    bool expanded = false;
    QList<NodeLine> nodes; // the shown nodes

    friend bool operator==(const LocationRow &, const LocationRow &) = default;
};

// The mark at the end of a row: an expandable row points down while open and right while
// closed; a row that picks at once is ticked while it is the selected location.
enum class TrailingMark { Chevron, Expanded, Check };
[[nodiscard]] inline TrailingMark trailingMarkOf(const LocationRow &row)
{
    if (row.expandable) {
        return row.expanded ? TrailingMark::Expanded : TrailingMark::Chevron;
    }
    return row.selected ? TrailingMark::Check : TrailingMark::Chevron;
}

} // namespace locations
