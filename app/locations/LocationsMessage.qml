import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// A centred message of the list area: icon, title, text and one full-width action.
Item {
    id: view
    property string icon
    property string title
    property string message
    property string actionText
    property string actionName
    property bool busy: false
    signal actionTriggered()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: 12

        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            name: view.icon
            size: 48
            color: AppTheme.primaryText
        }
        Heading {
            Layout.fillWidth: true
            text: view.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Label {
            Layout.fillWidth: true
            text: view.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            id: action
            objectName: view.actionName
            text: view.actionText
            busy: view.busy
            enabled: !view.busy
            onClicked: view.actionTriggered()
        }
    }
}
