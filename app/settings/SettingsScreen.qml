import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The Settings page: VPN switches, appearance and start at login, privacy policy and feedback.
// Built once with the main window; it keeps its state while other pages are shown.
Item {
    id: page
    objectName: "settingsScreen"

    SettingsViewModel { id: settings }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            x: 32
            y: 32
            width: flick.width - 64
            spacing: 10

            Heading {
                text: "Settings"
                font.pixelSize: 26
                font.weight: Font.ExtraBold
            }

            SectionHeader { text: "Vpn Setting" }
            Card {
                SwitchRow {
                    objectName: "settingsKillSwitch"
                    text: "Kill Switch"
                    iconName: "block"
                    checked: settings.killSwitch
                    onToggled: settings.killSwitch = checked
                }
                RowDivider {}
                SwitchRow {
                    objectName: "settingsAutoConnect"
                    text: "Auto-Connect"
                    iconName: "bolt"
                    checked: settings.autoConnect
                    onToggled: settings.autoConnect = checked
                }
            }

            SectionHeader { text: "General" }
            Card {
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 14
                    RowBadge { iconName: "palette" }
                    Label {
                        Layout.fillWidth: true
                        text: "Appearance"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppTheme.textPrimary
                    }
                    RowLayout {
                        spacing: 6
                        Accessible.role: Accessible.Grouping
                        Accessible.name: "Appearance"
                        AppearanceChoice {
                            objectName: "settingsThemeLight"
                            text: "Light"
                            current: settings.appearance === SettingsViewModel.Light
                            onClicked: settings.appearance = SettingsViewModel.Light
                        }
                        AppearanceChoice {
                            objectName: "settingsThemeDark"
                            text: "Dark"
                            current: settings.appearance === SettingsViewModel.Dark
                            onClicked: settings.appearance = SettingsViewModel.Dark
                        }
                        AppearanceChoice {
                            objectName: "settingsThemeAuto"
                            text: "Auto"
                            current: settings.appearance === SettingsViewModel.System
                            onClicked: settings.appearance = SettingsViewModel.System
                        }
                    }
                }
                RowDivider {}
                SwitchRow {
                    objectName: "settingsStartAtLogin"
                    text: "Start at login"
                    iconName: "login"
                    checked: settings.startAtLogin
                    onToggled: settings.startAtLogin = checked
                }
            }

            SectionHeader { text: "Support & Info" }
            Card {
                LinkRow {
                    objectName: "settingsPrivacyPolicy"
                    text: "Privacy Policy"
                    iconName: "privacy_tip"
                    onClicked: settings.openPrivacyPolicy()
                }
                RowDivider {}
                LinkRow {
                    objectName: "settingsFeedback"
                    text: "Feedback"
                    iconName: "feedback"
                    onClicked: settings.openFeedback()
                }
            }
        }
    }

    component SectionHeader: Heading {
        Layout.topMargin: 14
        font.pixelSize: 14
        font.weight: Font.Bold
        color: AppTheme.textSecondary
    }

    component Card: Rectangle {
        default property alias rows: cardRows.data
        Layout.fillWidth: true
        implicitHeight: cardRows.implicitHeight + 8
        radius: 16
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
        ColumnLayout {
            id: cardRows
            anchors.fill: parent
            anchors.margins: 4
            spacing: 0
        }
    }

    component RowDivider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 66
        implicitHeight: 1
        color: AppTheme.outline
    }

    // The icon of a row, in a circular tinted badge.
    component RowBadge: IconBadge {
        iconSize: 21
    }

    // A row with a switch; tapping the row or the switch flips it. Built on the kit's check
    // box, so screen readers hear a check box with its state and its actions reach the settings.
    component SwitchRow: AppCheckBox {
        id: row
        property string iconName
        Layout.fillWidth: true
        implicitHeight: 60
        padding: 0
        leftPadding: 12
        rightPadding: 12
        topInset: 0
        bottomInset: 0
        background: Rectangle {
            radius: 12
            color: row.down ? AppTheme.surfaceVariant : "transparent"
        }
        indicator: Rectangle {
            x: row.width - width - row.rightPadding
            y: (row.height - height) / 2
            implicitWidth: 46
            implicitHeight: 26
            radius: 13
            color: row.checked ? AppTheme.primary : AppTheme.outline
            Behavior on color { ColorAnimation { duration: 120 } }
            Rectangle {
                x: row.checked ? parent.width - width - 3 : 3
                y: 3
                width: 20
                height: 20
                radius: 10
                color: "white"
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
        contentItem: RowLayout {
            spacing: 14
            RowBadge { iconName: row.iconName }
            Label {
                Layout.fillWidth: true
                text: row.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textPrimary
            }
            Item { implicitWidth: row.indicator.width + 8 }
        }
    }

    // A row that opens something, with a forward arrow.
    component LinkRow: AbstractButton {
        id: link
        property string iconName
        Layout.fillWidth: true
        implicitHeight: 60
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: link.clicked()
        background: Rectangle {
            radius: 12
            color: link.down || link.hovered ? AppTheme.surfaceVariant : "transparent"
            FocusRing { shown: link.visualFocus }
        }
        contentItem: RowLayout {
            spacing: 14
            RowBadge { iconName: link.iconName }
            Label {
                Layout.fillWidth: true
                text: link.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textPrimary
            }
            MaterialIcon {
                name: "arrow_forward_ios"
                size: 16
                color: AppTheme.textSecondary
            }
        }
    }

    // One of "Light", "Dark" and "Auto"; the current theme mode is highlighted.
    // Built on a radio button, so screen readers hear which one is chosen.
    component AppearanceChoice: RadioButton {
        id: choice
        property bool current: false
        implicitWidth: 74
        implicitHeight: 36
        padding: 0
        focusPolicy: Qt.StrongFocus
        checked: current
        indicator: null
        Accessible.name: text
        // "Press" and "Toggle" choose it, as a click does (never un-choose it).
        Accessible.onPressAction: choice.clicked()
        Accessible.onToggleAction: choice.clicked()
        background: Rectangle {
            radius: 10
            color: choice.current ? AppTheme.primary : AppTheme.surfaceVariant
            FocusRing {
                shown: choice.visualFocus
                cornerRadius: 10
            }
        }
        contentItem: Label {
            text: choice.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: Font.Bold
            color: choice.current ? AppTheme.onPrimary : AppTheme.textPrimary
        }
    }
}
