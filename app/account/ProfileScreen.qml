import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The "My Account" page: the greeting with the avatar letter, the member ID, and the account's
// devices. Built with the main window, so it is filled before the user first opens it.
Item {
    id: page
    objectName: "profileScreen"

    ProfileViewModel { id: profile }
    Component.onCompleted: {
        entered = visible
        Qt.callLater(profile.screenShown)
    }

    // The blocks slide and fade in the first time the page is shown.
    property bool entered: false
    onVisibleChanged: if (visible) entered = true

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            x: 32
            y: 32
            width: flick.width - 64
            spacing: 18

            Label {
                text: "My Profile"
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                color: AppTheme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
                opacity: page.entered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 420; easing.type: Easing.OutCubic } }
                transform: Translate {
                    y: page.entered ? 0 : 24
                    Behavior on y { NumberAnimation { duration: 420; easing.type: Easing.OutCubic } }
                }
            }

            Rectangle {
                objectName: "profileHeader"
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 40
                radius: 20
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outline
                opacity: page.entered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                transform: Translate {
                    y: page.entered ? 0 : 24
                    Behavior on y { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
                }

                RowLayout {
                    id: header
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 18
                    Rectangle {
                        objectName: "profileAvatar"
                        implicitWidth: 64
                        implicitHeight: 64
                        radius: 32
                        color: AppTheme.primary
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "Avatar " + profile.avatarLetter
                        Label {
                            anchors.centerIn: parent
                            text: profile.avatarLetter
                            font.pixelSize: 28
                            font.weight: Font.ExtraBold
                            color: AppTheme.onPrimary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: "Welcome back,"
                            font.pixelSize: 14
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "profileName"
                            Layout.fillWidth: true
                            text: profile.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            objectName: "profileEmail"
                            Layout.fillWidth: true
                            text: profile.email
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }

            Label {
                Layout.topMargin: 4
                text: "Security & Details"
                font.pixelSize: 17
                font.weight: Font.Bold
                color: AppTheme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
                opacity: page.entered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 580; easing.type: Easing.OutCubic } }
                transform: Translate {
                    y: page.entered ? 0 : 24
                    Behavior on y { NumberAnimation { duration: 580; easing.type: Easing.OutCubic } }
                }
            }

            Rectangle {
                objectName: "profileMemberTile"
                Layout.fillWidth: true
                implicitHeight: tile.implicitHeight + 32
                radius: 16
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outline
                Accessible.role: Accessible.StaticText
                Accessible.name: "Member ID " + profile.memberId
                opacity: page.entered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 660; easing.type: Easing.OutCubic } }
                transform: Translate {
                    y: page.entered ? 0 : 24
                    Behavior on y { NumberAnimation { duration: 660; easing.type: Easing.OutCubic } }
                }

                RowLayout {
                    id: tile
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 14
                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                        MaterialIcon {
                            anchors.centerIn: parent
                            name: "tag"
                            size: 22
                            color: AppTheme.primary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: "Member ID"
                            font.pixelSize: 13
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "profileMemberId"
                            Layout.fillWidth: true
                            text: profile.memberId
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                    }
                }
            }

            DevicesCard {
                Layout.fillWidth: true
                opacity: page.entered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 740; easing.type: Easing.OutCubic } }
                transform: Translate {
                    y: page.entered ? 0 : 24
                    Behavior on y { NumberAnimation { duration: 740; easing.type: Easing.OutCubic } }
                }
            }
        }
    }
}
