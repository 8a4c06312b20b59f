import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The signed-in window: the side menu on the left and the selected page on the right. Every
// page is built with the window and kept alive; the menu only changes which one is visible.
Page {
    id: window
    objectName: "mainWindow"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Zembrel VPN"
    Accessible.name: title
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
                    Heading {
                        text: "Zembrel VPN"
                        font.pixelSize: 18
                        font.weight: Font.ExtraBold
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
                    selected: viewModel.selectedPage === MainWindowViewModel.Home
                    onClicked: viewModel.selectedPage = MainWindowViewModel.Home
                }
                MenuEntry {
                    objectName: "menuMyAccount"
                    text: "My Account"
                    iconName: "person"
                    selected: viewModel.selectedPage === MainWindowViewModel.MyAccount
                    onClicked: viewModel.selectedPage = MainWindowViewModel.MyAccount
                }
                MenuEntry {
                    objectName: "menuSettings"
                    text: "Settings"
                    iconName: "settings"
                    selected: viewModel.selectedPage === MainWindowViewModel.Settings
                    onClicked: viewModel.selectedPage = MainWindowViewModel.Settings
                }
                Item { Layout.fillHeight: true }
                MenuAction {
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

            // In the order of MainWindowViewModel.Page.
            PageSlot { objectName: "homePage"; source: "HomePage.qml" }
            PageSlot { objectName: "myAccountPage"; source: "ProfileScreen.qml" }
            PageSlot { objectName: "settingsPage"; source: "SettingsScreen.qml" }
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

    // A side-menu entry that shows a page; the entry of the selected page is highlighted.
    // Screen readers meet it as a tab (Qt 6.4's controls report the role of their type).
    component MenuEntry: TabButton {
        id: entry
        property string iconName
        property bool selected: false
        property color tint: selected ? AppTheme.primary : AppTheme.textPrimary
        Layout.fillWidth: true
        implicitHeight: 46
        focusPolicy: Qt.StrongFocus
        checkable: false
        Accessible.name: text
        Accessible.checked: selected
        Accessible.selected: selected
        // Qt 6.4 offers no "Press" for a tab of its own; this one does what a click does.
        Accessible.onPressAction: entry.clicked()
        background: EntryBackground { entry: entry; selected: entry.selected }
        contentItem: EntryContent { entry: entry; iconName: entry.iconName; tint: entry.tint; selected: entry.selected }
    }

    // A side-menu entry that acts instead of showing a page ("Logout"); never highlighted.
    component MenuAction: AbstractButton {
        id: action
        property string iconName
        property color tint: AppTheme.textPrimary
        Layout.fillWidth: true
        implicitHeight: 46
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (action.enabled) action.clicked()
        background: EntryBackground { entry: action; selected: false }
        contentItem: EntryContent { entry: action; iconName: action.iconName; tint: action.tint; selected: false }
    }

    component EntryBackground: Rectangle {
        required property Item entry // the entry button
        required property bool selected
        radius: 12
        color: selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
             : entry.hovered ? AppTheme.surfaceVariant : "transparent"
        FocusRing { shown: entry.visualFocus }
    }

    component EntryContent: RowLayout {
        required property Item entry // the entry button
        required property string iconName
        required property color tint
        required property bool selected
        spacing: 12
        MaterialIcon {
            Layout.leftMargin: 16
            name: parent.iconName
            size: 22
            color: parent.tint
        }
        Label {
            Layout.fillWidth: true
            text: parent.entry.text
            font.pixelSize: 15
            font.weight: parent.selected ? Font.Bold : Font.DemiBold
            color: parent.tint
        }
    }

    // A page of the window, built with it and kept while hidden.
    component PageSlot: Loader {
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
}
