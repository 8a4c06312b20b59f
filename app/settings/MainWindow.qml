import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The signed-in window: the side menu on the left and the selected page on the right. Every
// page is built with the window and kept alive; the menu only changes which one is visible.
Page {
    id: window
    objectName: "mainWindow"
    background: Rectangle { color: AppTheme.pageBackground }

    MainWindowViewModel { id: viewModel }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: sideMenu
            objectName: "sideMenu"
            Layout.fillHeight: true
            Layout.preferredWidth: 220
            color: AppTheme.surface
            Accessible.role: Accessible.PageTabList
            Accessible.name: "Menu"

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: AppTheme.outline
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                anchors.topMargin: 22
                spacing: 6

                RowLayout {
                    spacing: 10
                    Image {
                        source: "qrc:/assets/logo.png"
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        sourceSize.width: 72
                        sourceSize.height: 72
                        Accessible.ignored: true
                    }
                    Label {
                        text: "Zembrel VPN"
                        font.pixelSize: 18
                        font.weight: Font.ExtraBold
                        color: AppTheme.textPrimary
                    }
                }
                Label {
                    Layout.topMargin: 26
                    Layout.bottomMargin: 4
                    leftPadding: 8
                    text: "MENU"
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                    color: AppTheme.textSecondary
                }
                MenuEntry {
                    objectName: "menuHome"
                    text: "Home"
                    iconName: "home"
                    selected: viewModel.selectedPage === 0
                    onClicked: viewModel.selectedPage = 0
                }
                MenuEntry {
                    objectName: "menuMyAccount"
                    text: "My Account"
                    iconName: "person"
                    selected: viewModel.selectedPage === 1
                    onClicked: viewModel.selectedPage = 1
                }
                MenuEntry {
                    objectName: "menuSettings"
                    text: "Settings"
                    iconName: "settings"
                    selected: viewModel.selectedPage === 2
                    onClicked: viewModel.selectedPage = 2
                }
                Item { Layout.fillHeight: true }
                MenuEntry {
                    objectName: "menuLogout"
                    text: "Logout"
                    iconName: "logout"
                    tint: AppTheme.error
                    enabled: !viewModel.loggingOut
                    onClicked: logoutDialog.open()
                }
                Label {
                    objectName: "menuFooter"
                    Layout.topMargin: 10
                    leftPadding: 8
                    text: viewModel.footerText
                    font.pixelSize: 12
                    color: AppTheme.textSecondary
                }
            }
        }

        StackLayout {
            id: pages
            objectName: "mainPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: viewModel.selectedPage

            PageSlot { objectName: "homePage"; fileName: "HomeScreen.qml"; title: "Home" }
            PageSlot { objectName: "myAccountPage"; fileName: "ProfileScreen.qml"; title: "My Account" }
            PageSlot { objectName: "settingsPage"; fileName: "SettingsScreen.qml"; title: "Settings" }
        }
    }

    ConfirmDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        parent: Overlay.overlay
        title: "Log Out"
        iconName: "logout"
        message: "Are you sure you want to log out from your account?"
        cancelText: "Cancel"
        confirmText: "Log Out"
        accent: AppTheme.error
        onConfirmed: viewModel.logout()
    }

    // One side-menu entry; the entry of the selected page is highlighted.
    component MenuEntry: ItemDelegate {
        id: entry
        property string iconName
        property bool selected: false
        property color tint: selected ? AppTheme.primary : AppTheme.textPrimary
        Layout.fillWidth: true
        implicitHeight: 46
        focusPolicy: Qt.StrongFocus
        checkable: false
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.selected: selected

        background: Rectangle {
            radius: 12
            color: entry.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                 : entry.hovered ? AppTheme.surfaceVariant : "transparent"
            border.width: entry.visualFocus ? 2 : 0
            border.color: AppTheme.primary
        }
        contentItem: RowLayout {
            spacing: 12
            MaterialIcon {
                Layout.leftMargin: 4
                name: entry.iconName
                size: 22
                color: entry.tint
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                font.pixelSize: 15
                font.weight: entry.selected ? Font.Bold : Font.DemiBold
                color: entry.tint
            }
        }
    }

    // A page of the window: its screen when this build has one, a placeholder otherwise.
    component PageSlot: Item {
        id: slot
        property string fileName
        property string title
        readonly property url page: viewModel.pageUrl(fileName)
        Layout.fillWidth: true
        Layout.fillHeight: true

        Loader {
            objectName: slot.objectName + "Content"
            anchors.fill: parent
            active: slot.page.toString().length > 0
            source: slot.page
        }
        ColumnLayout {
            visible: slot.page.toString().length === 0
            anchors.centerIn: parent
            spacing: 8
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "construction"
                size: 40
                color: AppTheme.textSecondary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: slot.title
                font.pixelSize: 22
                font.weight: Font.Bold
                color: AppTheme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "This page arrives in a later version."
                font.pixelSize: 14
                color: AppTheme.textSecondary
            }
        }
    }
}
