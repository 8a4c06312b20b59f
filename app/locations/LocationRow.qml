import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
        Accessible.name: row.name
        // Qt 6.4 has no expanded state for QML items: the description says it instead.
        Accessible.description: (row.expandable ? (row.expanded ? "Expanded. " : "Collapsed. ") : "")
                                + (row.latencyMs >= 0 ? row.latencyMs + " ms" : "")
        Accessible.selected: row.selected
        background: Rectangle {
            radius: 10
            color: row.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                                : (header.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent")
        }
        onClicked: row.expandable ? row.panelModel.toggleExpanded(row.index) : row.panelModel.pickRow(row.index)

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
                    border.color: AppTheme.pageBackground
                    visible: flag.visible
                }
                Label {
                    anchors.centerIn: parent
                    visible: !flag.visible
                    text: "flag"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: Material.hintTextColor
                    Accessible.ignored: true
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
                Accessible.ignored: true
            }

            IconButton {
                objectName: "favouriteButton_" + row.locationId
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                padding: 0
                checkable: true
                checked: row.favourite
                iconName: row.favourite ? "favorite" : "favorite_border"
                iconSize: 20
                iconColor: row.favourite ? "#F03738" : AppTheme.textSecondary
                actionName: "Favorite " + row.name
                onClicked: {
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

            Label {
                text: row.expandable ? (row.expanded ? "keyboard_arrow_down" : "chevron_right")
                                     : (row.selected ? "check" : "chevron_right")
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: row.selected && !row.expandable ? AppTheme.primary : Material.hintTextColor
                Accessible.ignored: true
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
            Accessible.name: modelData.name
            Accessible.selected: nodeSelected
            onClicked: row.panelModel.pickNode(row.index, index)

            contentItem: RowLayout {
                spacing: 10
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: nodeLine.nodeSelected ? AppTheme.primary : Material.hintTextColor
                }
                Label {
                    Layout.fillWidth: true
                    text: nodeLine.modelData.name
                    elide: Text.ElideRight
                    color: nodeLine.nodeSelected ? AppTheme.primary : Material.foreground
                    font.weight: nodeLine.nodeSelected ? Font.Bold : Font.Normal
                    Accessible.ignored: true
                }
                Label {
                    visible: nodeLine.nodeSelected
                    text: "check"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: AppTheme.primary
                    Accessible.ignored: true
                }
            }
        }
    }
}
