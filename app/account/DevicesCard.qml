import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// "All Devices": the account's computers and phones, this one first with a "CURRENT" badge,
// every other one with a remove button that asks before signing that device out.
Rectangle {
    id: card
    objectName: "devicesCard"
    implicitHeight: content.implicitHeight + 32
    radius: 20
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.outline

    DevicesCardViewModel {
        id: devices
        onRemovalRequested: removeDialog.open()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            IconBadge {
                iconName: "devices"
                iconSize: 22
            }
            Heading {
                Layout.fillWidth: true
                text: "All Devices"
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            IconButton {
                objectName: "devicesRefresh"
                iconName: "refresh"
                actionName: "Refresh devices"
                iconColor: AppTheme.primary
                enabled: !devices.loading
                onClicked: devices.refresh()
            }
        }

        BusyIndicator {
            objectName: "devicesLoading"
            visible: devices.content === DevicesCardViewModel.Loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Accessible.role: Accessible.Indicator
            Accessible.name: "Loading devices"
        }

        CardLine {
            objectName: "devicesFailed"
            visible: devices.content === DevicesCardViewModel.Failed
            iconName: "error_outline"
            iconColor: AppTheme.error
            text: "Unable to load devices"
        }

        CardLine {
            objectName: "devicesEmpty"
            visible: devices.content === DevicesCardViewModel.Empty
            iconName: "devices_other"
            iconColor: AppTheme.textSecondary
            text: "No devices found"
        }

        Repeater {
            objectName: "devicesRows"
            model: devices.content === DevicesCardViewModel.Rows ? devices.rows : []
            delegate: ColumnLayout {
                id: row
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0

                Rectangle {
                    visible: row.index > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: AppTheme.outline
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    spacing: 14
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.title + (row.modelData.current ? ", current device" : "")

                    IconBadge {
                        objectName: "deviceIcon" + row.index
                        Layout.alignment: Qt.AlignVCenter
                        diameter: 44
                        iconSize: 22
                        iconName: row.modelData.icon
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "deviceTitle" + row.index
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.subtitle
                            font.pixelSize: 13
                            color: AppTheme.textSecondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                        }
                    }
                    Rectangle {
                        objectName: "deviceCurrent" + row.index
                        visible: row.modelData.current
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: badge.implicitWidth + 16
                        implicitHeight: badge.implicitHeight + 8
                        radius: height / 2
                        color: Qt.rgba(AppTheme.success.r, AppTheme.success.g, AppTheme.success.b, 0.16)
                        Label {
                            id: badge
                            anchors.centerIn: parent
                            text: "CURRENT"
                            font.pixelSize: 11
                            font.weight: Font.ExtraBold
                            font.letterSpacing: 0.6
                            color: AppTheme.success
                        }
                    }
                    IconButton {
                        objectName: "deviceRemove" + row.index
                        visible: !row.modelData.current
                        Layout.alignment: Qt.AlignVCenter
                        iconName: "remove_circle"
                        iconColor: devices.removeRed
                        actionName: "Remove " + row.modelData.title
                        onClicked: devices.requestRemoval(row.index)
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "removeDeviceDialog"
        parent: Overlay.overlay
        title: "Remove Device"
        iconName: "remove_circle"
        message: devices.removalQuestion
        cancelText: "Cancel"
        confirmText: "Yes"
        accent: devices.removeRed
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
        onConfirmed: devices.confirmRemoval()
        onCancelled: devices.cancelRemoval()
    }

    // A single line with an icon, in place of the rows.
    component CardLine: RowLayout {
        property string iconName
        property color iconColor
        property string text
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        MaterialIcon {
            name: parent.iconName
            size: 22
            color: parent.iconColor
        }
        Label {
            Layout.fillWidth: true
            text: parent.text
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
    }
}
