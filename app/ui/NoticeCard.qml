import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The floating notice the NoticeService holds: badge with the icon in the accent colour on a
// faint tint of it, the title over the message, and a close button. Screen readers announce
// its title and message as it appears, without the focus moving.
Rectangle {
    id: card
    objectName: "noticeCard"
    visible: NoticeService.noticeVisible
    implicitHeight: row.implicitHeight + 28
    radius: 16
    color: AppTheme.surface
    border.width: 1
    border.color: Qt.rgba(NoticeService.noticeAccent.r, NoticeService.noticeAccent.g, NoticeService.noticeAccent.b, 0.35)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: NoticeService.noticeTitle
    Accessible.description: NoticeService.noticeMessage

    // Each new notice, even one that replaces a visible notice, enters afresh; so does the
    // notice that the card is first built for.
    property int serial: NoticeService.noticeSerial
    onSerialChanged: enter()
    Component.onCompleted: enter()
    function enter() {
        if (!NoticeService.noticeVisible)
            return
        entrance.restart()
        announcer.announce(NoticeService.noticeTitle + ": " + NoticeService.noticeMessage)
    }
    LiveAnnouncer {
        id: announcer
        objectName: "noticeAnnouncer"
    }
    NumberAnimation {
        id: entrance
        target: card
        property: "opacity"
        from: 0
        to: 1
        duration: 180
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        IconBadge {
            Layout.alignment: Qt.AlignVCenter
            iconName: NoticeService.noticeIcon
            outlined: NoticeService.noticeIconOutlined
            iconSize: 22
            accent: NoticeService.noticeAccent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "noticeTitle"
                Layout.fillWidth: true
                text: NoticeService.noticeTitle
                font.pixelSize: 15
                font.weight: Font.Bold
                color: AppTheme.textPrimary
                elide: Text.ElideRight
            }
            Label {
                objectName: "noticeMessage"
                Layout.fillWidth: true
                text: NoticeService.noticeMessage
                font.pixelSize: 13
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
        IconButton {
            objectName: "noticeClose"
            Layout.alignment: Qt.AlignVCenter
            iconName: "close"
            iconSize: 18
            actionName: "Close notice"
            iconColor: AppTheme.textSecondary
            onClicked: NoticeService.dismissNotice()
        }
    }
}
