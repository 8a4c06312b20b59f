import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The User Consent Policy as the sign-up screen shows it. Reading it never ticks the consent
// mark; "Close" (or Escape) only closes it.
Dialog {
    id: dialog
    property var statements: []
    // A popup lies outside the screen's tree, so it takes the app's font itself.
    font.family: AppTheme.fontFamily

    title: "User Consent"
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 460
    padding: 24

    background: Rectangle {
        radius: 20
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
    }
    header: null
    footer: null

    contentItem: ColumnLayout {
        spacing: 12
        // A popup is no item: its content speaks for it.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Keys.onReturnPressed: dialog.close()
        Keys.onEnterPressed: dialog.close()

        Heading {
            Layout.fillWidth: true
            text: dialog.title
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Label {
            Layout.fillWidth: true
            text: "Before proceeding with signup, please read and accept our terms:"
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: statements.implicitHeight + 16
            radius: 12
            color: AppTheme.surfaceVariant
            border.width: 1
            border.color: AppTheme.outline

            BulletList {
                id: statements
                objectName: "userConsentStatements"
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 12
                maximumHeight: 200
                fontSize: 13
                statements: dialog.statements
                listName: "User Consent Policy"
            }
        }
        Label {
            Layout.fillWidth: true
            text: "By proceeding, you agree to our User Consent Policy."
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppTheme.textSecondary
        }
        PrimaryButton {
            objectName: "userConsentClose"
            Layout.topMargin: 4
            implicitHeight: 46
            text: "Close"
            focus: true
            onClicked: dialog.close()
        }
    }
}
