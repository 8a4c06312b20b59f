import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The message bar for short texts ("Please select a server first"): red for failures, green for
// something that went through. Each message is announced to screen readers as it appears; the
// focus stays where it is.
Rectangle {
    id: bar
    objectName: "messageBar"
    visible: NoticeService.messageVisible
    implicitHeight: label.implicitHeight + 24
    radius: 10
    // Green that keeps white text above 4.5:1.
    readonly property color successGreen: "#2E7D32"
    color: NoticeService.messageIsError ? AppTheme.error
         : NoticeService.messageIsSuccess ? successGreen
         : (AppTheme.dark ? "#E8ECEF" : "#263140")

    Accessible.role: Accessible.AlertMessage
    Accessible.name: NoticeService.messageText

    LiveAnnouncer {
        id: announcer
        objectName: "messageAnnouncer"
    }
    // Each new message is spoken, the one the bar is first built for too.
    property int serial: NoticeService.messageSerial
    onSerialChanged: announce()
    Component.onCompleted: announce()
    function announce() {
        if (NoticeService.messageVisible)
            announcer.announce(NoticeService.messageText)
    }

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
        Accessible.ignored: true
    }
}
