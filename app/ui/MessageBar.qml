import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The message bar for short texts ("Please select a server first"); red for failures.
Rectangle {
    id: bar
    objectName: "messageBar"
    visible: NoticeService.messageVisible
    implicitHeight: label.implicitHeight + 24
    radius: 10
    color: NoticeService.messageIsError ? AppTheme.error : (AppTheme.dark ? "#E8ECEF" : "#263140")

    Accessible.role: Accessible.AlertMessage
    Accessible.name: NoticeService.messageText

    Label {
        id: label
        objectName: "messageText"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        text: NoticeService.messageText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: AppTheme.onColour(bar.color)
    }
}
