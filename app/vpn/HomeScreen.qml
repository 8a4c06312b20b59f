import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zembrel.App

// The connection page: badge, IP line, power button, status and the chosen location, over the
// world map. Compact below 380 pixels of width.
Pane {
    id: page
    objectName: "homeScreen"
    padding: 24

    readonly property bool compact: width < 380
    readonly property HomeViewModel viewModel: viewModel
    readonly property color teal: AppTheme.primary
    readonly property color alert: Material.color(Material.Red)

    background: Rectangle {
        color: AppTheme.pageBackground
        Image {
            objectName: "worldMap"
            anchors.fill: parent
            source: AppTheme.dark ? "qrc:/assets/map_dark.svg" : "qrc:/assets/map.svg"
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 1200
            opacity: 0
            readonly property real shownOpacity: AppTheme.dark ? 0.25 : 0.33
            Component.onCompleted: opacity = shownOpacity
            Behavior on opacity { NumberAnimation { duration: 2000 } }
            Accessible.ignored: true
        }
    }

    HomeViewModel { id: viewModel }

    ColumnLayout {
        anchors.fill: parent
        spacing: page.compact ? 12 : 18

        Rectangle {
            objectName: "protectionBadge"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: badgeRow.implicitWidth + 28
            implicitHeight: 34
            radius: height / 2
            color: "transparent"
            border.width: 1.5
            border.color: viewModel.isProtected ? page.teal : page.alert
            Accessible.role: Accessible.StaticText
            Accessible.name: viewModel.badgeText
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    radius: 5
                    color: viewModel.isProtected ? page.teal : page.alert
                }
                Label {
                    text: viewModel.badgeText
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    color: viewModel.isProtected ? page.teal : page.alert
                }
            }
        }

        Label {
            objectName: "ipLine"
            Layout.alignment: Qt.AlignHCenter
            visible: viewModel.ipShown
            text: viewModel.ipText
            font.pixelSize: page.compact ? 13 : 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { Layout.fillHeight: true; Layout.preferredHeight: 8 }

        AbstractButton {
            id: power
            objectName: "powerButton"
            Layout.alignment: Qt.AlignHCenter
            readonly property real diameter: page.compact ? 130 : 160
            readonly property int state: viewModel.power
            implicitWidth: diameter
            implicitHeight: diameter
            enabled: state !== HomeViewModel.Disconnecting
            scale: pressed ? 0.92 : 1.0
            Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            Accessible.role: Accessible.Button
            Accessible.name: viewModel.powerName
            onReleased: viewModel.press()

            background: Item {
                Rectangle {
                    // The soft glow while connected.
                    anchors.centerIn: parent
                    width: parent.width + 28
                    height: width
                    radius: width / 2
                    visible: power.state === HomeViewModel.Connected
                    color: Qt.rgba(page.teal.r, page.teal.g, page.teal.b, 0.18)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: power.state === HomeViewModel.Connected ? page.teal
                         : power.state === HomeViewModel.Connecting ? "#FF9800"
                         : (AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : "#ECEFF1")
                }
                Canvas {
                    // The ring that turns once every 1.5 seconds while connecting.
                    id: ring
                    anchors.fill: parent
                    anchors.margins: -8
                    visible: power.state === HomeViewModel.Connecting
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.lineWidth = 4
                        ctx.strokeStyle = "#FF9800"
                        ctx.beginPath()
                        ctx.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 1.3)
                        ctx.stroke()
                    }
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1500
                        loops: Animation.Infinite
                        running: ring.visible
                    }
                }
            }
            contentItem: Label {
                text: "power_settings_new"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: power.diameter * 0.42
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: power.state === HomeViewModel.Idle ? (AppTheme.dark ? page.teal : "#424242") : "white"
            }
        }

        Item { Layout.preferredHeight: 4 }

        Label {
            id: statusLabel
            objectName: "statusText"
            Layout.alignment: Qt.AlignHCenter
            // A fixed width while connecting, so the dots do not move the word.
            Layout.preferredWidth: viewModel.power === HomeViewModel.Connecting ? connectingMetrics.width : implicitWidth
            text: viewModel.statusText + (viewModel.power === HomeViewModel.Connecting ? ".".repeat(viewModel.connectingDots) : "")
            font.pixelSize: page.compact ? 20 : 28
            font.weight: Font.Bold
            Accessible.role: Accessible.StaticText
            Accessible.name: viewModel.statusText
            TextMetrics {
                id: connectingMetrics
                font: statusLabel.font
                text: "CONNECTING..."
            }
        }

        Label {
            objectName: "statusDetail"
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: viewModel.detailText
            font.pixelSize: viewModel.tapHint ? (page.compact ? 12 : 16) : (page.compact ? 20 : 28)
            font.letterSpacing: viewModel.tapHint ? 3 : 0
            color: viewModel.tapHint ? Material.hintTextColor : Material.foreground
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { Layout.fillHeight: true }

        Rectangle {
            objectName: "locationPill"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: page.width - 2 * page.padding
            implicitWidth: pillRow.implicitWidth + 32
            implicitHeight: Math.max(48, pillRow.implicitHeight + 16)
            radius: 24
            color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
            Accessible.role: Accessible.StaticText
            Accessible.name: viewModel.pillKind === HomeViewModel.Loading ? "Loading locations" : viewModel.pillText

            RowLayout {
                id: pillRow
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                spacing: 10
                BusyIndicator {
                    visible: viewModel.pillKind === HomeViewModel.Loading
                    running: visible
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    padding: 0
                }
                Label {
                    visible: viewModel.pillKind === HomeViewModel.Fastest
                    text: "bolt"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: page.teal
                }
                Item {
                    visible: viewModel.pillKind === HomeViewModel.Location
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 20
                    Image {
                        id: pillFlag
                        anchors.fill: parent
                        source: viewModel.pillFlagSource
                        sourceSize: Qt.size(30, 20)
                        visible: status === Image.Ready
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: !pillFlag.visible
                        text: "public"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 20
                        color: Material.hintTextColor
                    }
                }
                Label {
                    visible: viewModel.pillKind !== HomeViewModel.Loading
                    Layout.fillWidth: true
                    text: viewModel.pillText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: viewModel.pillKind === HomeViewModel.Error ? page.alert : Material.foreground
                }
            }
        }
    }
}
