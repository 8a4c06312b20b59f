import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: view.icon
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 48
            color: AppTheme.primary
            Accessible.ignored: true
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
            color: Material.hintTextColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Button {
            objectName: view.actionName
            Layout.fillWidth: true
            text: view.actionText
            highlighted: true
            enabled: !view.busy
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.description: view.busy ? "Busy" : ""
            onClicked: view.actionTriggered()
        }
    }
}
