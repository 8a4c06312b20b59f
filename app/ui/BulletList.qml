import QtQuick
import QtQuick.Controls
import Zembrel.App

// A scrolling list of statements, each after a bullet in the brand colour (the consent terms).
// The box is never cut through a line: its height is that of the whole statements that fit in
// `maximumHeight` from the top, and its scroll bar is always shown while more follow.
Flickable {
    id: list
    property var statements: []
    property real maximumHeight: 200
    property real fontSize: 14
    property string listName
    readonly property int count: lines.count

    readonly property real wholeLinesHeight: {
        let height = 0
        for (let index = 0; index < lines.count; ++index) {
            const line = lines.itemAt(index)
            if (!line)
                break
            const next = height + (index > 0 ? column.spacing : 0) + line.height
            if (next > maximumHeight - column.topPadding)
                break
            height = next
        }
        return Math.max(height, 0) + column.topPadding + column.bottomPadding
    }

    implicitHeight: Math.min(contentHeight, wholeLinesHeight)
    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    Accessible.role: Accessible.List
    Accessible.name: listName

    Column {
        id: column
        width: list.width - 14
        topPadding: 4
        bottomPadding: 4
        spacing: 10
        Repeater {
            id: lines
            model: list.statements
            delegate: Row {
                required property string modelData
                width: column.width
                spacing: 8
                Text {
                    id: bullet
                    text: "•"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: list.fontSize
                    color: AppTheme.primary
                    Accessible.ignored: true
                }
                Label {
                    width: parent.width - bullet.width - parent.spacing
                    text: modelData
                    wrapMode: Text.Wrap
                    font.pixelSize: list.fontSize
                    lineHeight: 1.15
                    color: AppTheme.textPrimary
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData
                }
            }
        }
    }
}
