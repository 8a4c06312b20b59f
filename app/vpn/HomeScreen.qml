import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The connection page: badge, IP line, power button, status and the chosen location, over the
// world map. Every block keeps its height whatever it shows, so the power button stays where
// it is from "Not Connected" to "Connected". Compact sizes while the window is narrow.
Pane {
    id: page
    objectName: "homeScreen"
    padding: 24

    readonly property bool compact: viewModel.compact
    readonly property HomeViewModel viewModel: viewModel
    readonly property color connectingOrange: "#FF9800"

    background: Rectangle {
        color: AppTheme.pageBackground
        clip: true
        Image {
            objectName: "worldMap"
            anchors.fill: parent
            source: AppTheme.dark ? "qrc:/assets/map_dark.svg" : "qrc:/assets/map.svg"
            fillMode: Image.PreserveAspectCrop
            sourceSize.height: height
            opacity: 0
            readonly property real shownOpacity: AppTheme.dark ? 0.25 : 0.33
            Component.onCompleted: opacity = shownOpacity
            Behavior on opacity { NumberAnimation { duration: 2000 } }
            Accessible.ignored: true
        }
    }

    HomeViewModel {
        id: viewModel
        windowWidth: page.Window.width
    }

    ConfirmDialog {
        id: signInDialog
        objectName: "signInDialog"
        parent: Overlay.overlay
        title: "Sign in to this network"
        iconName: "login"
        message: viewModel.signInQuestion
        cancelText: "Cancel"
        confirmText: "Pause kill switch"
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
        onConfirmed: viewModel.openForSignIn()
    }

    // Connection changes are spoken from here without moving the reader's focus: its name
    // changes to what happened, and an alert's name change is read out.
    Item {
        objectName: "homeAnnouncer"
        width: 1
        height: 1
        Accessible.role: Accessible.AlertMessage
        Accessible.name: viewModel.announcement
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "protectionBadge"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: badgeRow.implicitWidth + 28
            implicitHeight: 34
            radius: height / 2
            color: AppTheme.surface
            border.width: 1.5
            border.color: viewModel.isProtected ? AppTheme.primary : AppTheme.error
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
                    color: viewModel.isProtected ? AppTheme.primary : AppTheme.error
                }
                Label {
                    text: viewModel.badgeText
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    color: viewModel.isProtected ? AppTheme.primaryText : AppTheme.error
                    Accessible.ignored: true
                }
            }
        }

        // The IP line's place is kept while it is hidden (offline), so nothing below moves.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            // A plate of the page's colour keeps the address clear of the map's dots.
            Rectangle {
                anchors.centerIn: parent
                visible: ipLine.visible
                width: ipLine.implicitWidth + 24
                height: ipLine.implicitHeight + 8
                radius: height / 2
                color: AppTheme.pageBackground
            }
            Label {
                id: ipLine
                objectName: "ipLine"
                anchors.centerIn: parent
                visible: viewModel.ipShown
                text: viewModel.ipText
                font.pixelSize: page.compact ? 13 : 15
                color: AppTheme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item { Layout.fillHeight: true }

        // Room for the glow and the connecting ring around the button.
        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: power.diameter + 40
            Layout.preferredHeight: power.diameter + 40

            AbstractButton {
                id: power
                objectName: "powerButton"
                anchors.centerIn: parent
                readonly property real diameter: page.compact ? 130 : 160
                readonly property int state: viewModel.power
                readonly property color fill: state === HomeViewModel.Connected ? AppTheme.primary
                                            : state === HomeViewModel.Connecting ? page.connectingOrange
                                            : AppTheme.surfaceVariant
                implicitWidth: diameter
                implicitHeight: diameter
                focusPolicy: Qt.StrongFocus
                enabled: state !== HomeViewModel.Disconnecting
                scale: pressed ? 0.92 : 1.0
                Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                Accessible.role: Accessible.Button
                Accessible.name: viewModel.powerName
                Accessible.onPressAction: viewModel.press()
                Keys.onReturnPressed: viewModel.press()
                Keys.onEnterPressed: viewModel.press()
                onClicked: viewModel.press()

                background: Item {
                    Rectangle {
                        // The soft glow while connected.
                        anchors.centerIn: parent
                        width: parent.width + 28
                        height: width
                        radius: width / 2
                        visible: power.state === HomeViewModel.Connected
                        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)
                    }
                    Rectangle {
                        // Opaque, so the map never shows through it.
                        anchors.fill: parent
                        radius: width / 2
                        color: power.fill
                        border.width: power.state === HomeViewModel.Idle ? 1.5 : 0
                        border.color: AppTheme.outline
                    }
                    Rectangle {
                        objectName: "powerFocusRing"
                        anchors.fill: parent
                        anchors.margins: -6
                        radius: width / 2
                        color: "transparent"
                        visible: power.visualFocus
                        border.width: 3
                        border.color: AppTheme.primaryText
                    }
                    Canvas {
                        // The ring that turns once every 1.5 seconds while connecting.
                        id: ring
                        anchors.fill: parent
                        anchors.margins: -12
                        visible: power.state === HomeViewModel.Connecting
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.lineWidth = 4
                            ctx.strokeStyle = page.connectingOrange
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
                contentItem: MaterialIcon {
                    name: "power_settings_new"
                    size: power.diameter * 0.42
                    color: power.state === HomeViewModel.Idle ? (AppTheme.dark ? AppTheme.primary : AppTheme.textSecondary)
                                                              : AppTheme.onColour(power.fill)
                }
            }
        }

        // The status words lie on a plate of the page's colour, so the map's dots never sit
        // under the letters and the hint keeps its contrast.
        Rectangle {
            objectName: "statusPlate"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: page.compact ? 4 : 8
            implicitWidth: Math.max(statusLabel.implicitWidth, statusDetail.implicitWidth) + 40
            implicitHeight: statusColumn.implicitHeight + 12
            radius: 16
            color: AppTheme.pageBackground

            ColumnLayout {
                id: statusColumn
                anchors.centerIn: parent
                spacing: 0

                Label {
                    id: statusLabel
                    objectName: "statusText"
                    Layout.alignment: Qt.AlignHCenter
                    // As wide as the longest form while connecting, so the dots do not move
                    // the word.
                    Layout.preferredWidth: viewModel.power === HomeViewModel.Connecting ? connectingMetrics.width
                                                                                        : implicitWidth
                    text: viewModel.statusLine
                    font.pixelSize: page.compact ? 20 : 28
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: viewModel.statusText
                    TextMetrics {
                        id: connectingMetrics
                        font: statusLabel.font
                        text: viewModel.statusText + "..."
                    }
                }

                // As high as the elapsed time, also while it shows the smaller hint or nothing.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: statusDetail.implicitWidth
                    Layout.preferredHeight: elapsedMetrics.height + 8
                    TextMetrics {
                        id: elapsedMetrics
                        font.family: AppTheme.fontFamily
                        font.pixelSize: page.compact ? 20 : 28
                        text: "00:00:00"
                    }
                    Label {
                        id: statusDetail
                        objectName: "statusDetail"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.top
                        anchors.topMargin: 4
                        visible: text.length > 0
                        text: viewModel.detailText
                        font.pixelSize: viewModel.tapHint ? (page.compact ? 12 : 16) : (page.compact ? 20 : 28)
                        font.letterSpacing: viewModel.tapHint ? 3 : 0
                        font.weight: viewModel.tapHint ? Font.DemiBold : Font.Normal
                        color: viewModel.tapHint ? AppTheme.textSecondary : AppTheme.textPrimary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }

        // While the kill switch blocks: the way to a network's sign-in page (hotels, airports),
        // and while that window is open, until when. Its place is kept, so nothing moves.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            PrimaryButton {
                objectName: "signInButton"
                anchors.centerIn: parent
                // Its label sits in a centred row that gives the button no width of its own.
                width: Math.min(280, parent.width)
                implicitHeight: 44
                visible: viewModel.signInOffered
                text: "Sign in to this network"
                iconName: "login"
                onClicked: signInDialog.open()
            }
            Label {
                objectName: "signInWindow"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                visible: text.length > 0
                text: viewModel.signInText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: page.compact ? 13 : 15
                color: AppTheme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item { Layout.fillHeight: true }

        // Two lines of a long location name fit, so the pill never pushes the button up.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 64

            Rectangle {
                objectName: "locationPill"
                anchors.centerIn: parent
                width: Math.min(pillRow.implicitWidth + 32, parent.width)
                height: Math.max(48, pillRow.implicitHeight + 16)
                radius: 24
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outlineVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: viewModel.pillName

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
                        Accessible.ignored: true
                    }
                    MaterialIcon {
                        visible: viewModel.pillKind === HomeViewModel.Fastest
                        name: "bolt"
                        size: 22
                        color: AppTheme.primaryText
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
                            Accessible.ignored: true
                        }
                        MaterialIcon {
                            anchors.centerIn: parent
                            visible: !pillFlag.visible
                            name: "public"
                            size: 20
                            color: AppTheme.textSecondary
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
                        color: viewModel.pillKind === HomeViewModel.Error ? AppTheme.error : AppTheme.textPrimary
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
