import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zembrel.App

// The first screen while start-up checks run.
Page {
    id: splash
    objectName: "splashScreen"
    background: Rectangle { color: AppTheme.pageBackground }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            objectName: "splashTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Zembrel VPN"
            font.pixelSize: 32
            font.weight: Font.ExtraBold
            color: AppTheme.primary
            Accessible.name: text
        }
        BusyIndicator {
            objectName: "splashProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Accessible.name: "Starting"
        }
    }
}
