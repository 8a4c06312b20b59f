import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The update screen, forced (no way back) or optional (over the splash screen, skippable).
Page {
    id: screen
    objectName: "updateScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Update"
    Accessible.name: title
    property string latestVersion
    property string currentVersion
    property string downloadUrl
    property string message
    property bool forced: false
    background: Rectangle { color: AppTheme.pageBackground }

    // A request to go back; refused while the update is forced.
    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.StackView.status === StackView.Active
        onActivated: viewModel.goBack()
    }

    UpdateViewModel {
        id: viewModel
        forced: screen.forced
        message: screen.message
        downloadUrl: screen.downloadUrl
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 420
        spacing: 10

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 110
            Layout.preferredHeight: 110
            source: "qrc:/assets/tovel 1.png"
            sourceSize.width: 220
            sourceSize.height: 220
            Accessible.ignored: true
        }
        Heading {
            Layout.alignment: Qt.AlignHCenter
            text: "Zembrel VPN"
            font.pixelSize: 28
            font.weight: Font.ExtraBold
        }
        Heading {
            objectName: "updateTitle"
            Layout.alignment: Qt.AlignHCenter
            text: viewModel.title
            font.pixelSize: 18
            font.weight: Font.Bold
            color: screen.forced ? AppTheme.error : AppTheme.primary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 86
            radius: 16
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline
            Accessible.role: Accessible.StaticText
            Accessible.name: "Current v" + screen.currentVersion + ", latest v" + screen.latestVersion
            RowLayout {
                anchors.fill: parent
                anchors.margins: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: "Current"; color: AppTheme.textSecondary; font.pixelSize: 13 }
                    Label {
                        objectName: "updateCurrentVersion"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "v" + screen.currentVersion
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                }
                MaterialIcon { name: "arrow_forward"; color: AppTheme.textSecondary }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: "Latest"; color: AppTheme.textSecondary; font.pixelSize: 13 }
                    Label {
                        objectName: "updateLatestVersion"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "v" + screen.latestVersion
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        color: AppTheme.success
                    }
                }
            }
        }
        Label {
            objectName: "updateMessage"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: viewModel.messageText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        PrimaryButton {
            objectName: "updateNow"
            Layout.topMargin: 10
            text: "Update Now"
            iconName: "download"
            focus: true
            onClicked: viewModel.updateNow()
        }
        Button {
            id: skip
            objectName: "updateSkip"
            visible: !screen.forced
            Layout.fillWidth: true
            implicitHeight: 46
            flat: true
            text: "Skip for now"
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Accessible.onPressAction: skip.clicked()
            onClicked: viewModel.skip()
            background: Rectangle {
                radius: 12
                color: skip.down || skip.hovered ? AppTheme.surfaceVariant : "transparent"
                FocusRing { shown: skip.visualFocus }
            }
            contentItem: Label {
                text: skip.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textSecondary
            }
        }
        Label {
            objectName: "updateFooter"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: viewModel.footerText
            font.pixelSize: 12
            color: AppTheme.textSecondary
        }
    }
}
