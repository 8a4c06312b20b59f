import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// One location of the locations panel: flag, name, heart, signal bars and a trailing mark.
// A location showing four or more nodes expands into one line per node instead of picking.
Column {
    id: row
    objectName: "locationRow_" + locationId

    required property int index
    required property var locationId
    required property string name
    required property string flagSource
    required property bool favourite
    required property bool selected
    required property int latencyMs
    required property color latencyColor
    required property bool expandable
    required property bool expanded
    required property var nodes
    required property string trailingIcon
    required property bool trailingMarked
    required property LocationsPanelViewModel panelModel

    width: ListView.view ? ListView.view.width : implicitWidth
    spacing: 0

    Button {
        id: header
        objectName: "locationRowButton_" + row.locationId
        width: row.width
        height: 56
        padding: 8
        flat: true
        topInset: 0
        bottomInset: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: row.name
        // Qt 6.4 has no expanded state for QML items: the description says it instead.
        Accessible.description: (row.expandable ? (row.expanded ? "Expanded. " : "Collapsed. ") : "")
                                + (row.latencyMs >= 0 ? row.latencyMs + " ms" : "")
        Accessible.selected: row.selected
        Accessible.onPressAction: row.panelModel.activateRow(row.index)
        background: Rectangle {
            radius: 10
            color: row.selected ? AppTheme.primaryTint : (header.hovered ? AppTheme.surfaceVariant : "transparent")
            border.width: header.visualFocus ? 2 : 0
            border.color: AppTheme.primaryText
        }
        onClicked: row.panelModel.activateRow(row.index)

        contentItem: RowLayout {
            spacing: 12

            Item {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 24
                Image {
                    id: flag
                    anchors.fill: parent
                    source: row.flagSource
                    sourceSize: Qt.size(36, 24)
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    visible: status === Image.Ready
                }
                // Rounds the flag's corners by drawing the row's background over them.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -1
                    radius: 5
                    color: "transparent"
                    border.width: 2
                    border.color: header.background.color.a > 0 ? header.background.color : AppTheme.pageBackground
                    visible: flag.visible
                }
                MaterialIcon {
                    anchors.centerIn: parent
                    visible: !flag.visible
                    name: "flag"
                    size: 22
                    color: AppTheme.textSecondary
                }
            }

            Label {
                Layout.fillWidth: true
                text: row.name
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textPrimary
                Accessible.ignored: true
            }

            IconButton {
                id: heart
                objectName: "favouriteButton_" + row.locationId
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                padding: 0
                checkable: true
                checked: row.favourite
                iconName: row.favourite ? "favorite" : "favorite_border"
                iconSize: 20
                iconColor: row.favourite ? AppTheme.error : AppTheme.textSecondary
                actionName: "Favorite " + row.name
                Accessible.checked: row.favourite
                onClicked: toggleFavourite()
                // The view-model holds the favourites; the heart shows them again after a click.
                function toggleFavourite() {
                    row.panelModel.toggleFavourite(row.index)
                    checked = Qt.binding(() => row.favourite)
                }
            }

            Row {
                spacing: 2
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
                Repeater {
                    model: [6, 10, 14]
                    Rectangle {
                        required property int modelData
                        anchors.bottom: parent.bottom
                        width: 4
                        height: modelData
                        radius: 1
                        color: row.latencyColor
                    }
                }
            }

            MaterialIcon {
                objectName: "trailingMark_" + row.locationId
                name: row.trailingIcon
                size: 22
                color: row.trailingMarked ? AppTheme.primaryText : AppTheme.textSecondary
            }
        }
    }

    Repeater {
        model: row.expanded ? row.nodes : []

        Button {
            id: nodeLine
            required property int index
            required property var modelData
            readonly property bool nodeSelected: modelData.selected

            objectName: "nodeButton_" + row.locationId + "_" + index
            width: row.width
            height: 44
            flat: true
            topInset: 0
            bottomInset: 0
            leftPadding: 56
            focusPolicy: Qt.StrongFocus
            Accessible.name: modelData.name
            Accessible.selected: nodeSelected
            Accessible.onPressAction: row.panelModel.pickNode(row.index, index)
            onClicked: row.panelModel.pickNode(row.index, index)
            background: Rectangle {
                radius: 8
                color: nodeLine.hovered ? AppTheme.surfaceVariant : "transparent"
                border.width: nodeLine.visualFocus ? 2 : 0
                border.color: AppTheme.primaryText
            }

            contentItem: RowLayout {
                spacing: 10
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: nodeLine.nodeSelected ? AppTheme.primaryText : AppTheme.textSecondary
                }
                Label {
                    Layout.fillWidth: true
                    text: nodeLine.modelData.name
                    elide: Text.ElideRight
                    color: nodeLine.nodeSelected ? AppTheme.primaryText : AppTheme.textPrimary
                    font.weight: nodeLine.nodeSelected ? Font.Bold : Font.Normal
                    Accessible.ignored: true
                }
                MaterialIcon {
                    visible: nodeLine.nodeSelected
                    name: "check"
                    size: 20
                    color: AppTheme.primaryText
                }
            }
        }
    }
}
