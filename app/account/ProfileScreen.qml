import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zembrel.App

// The "My Account" page: a progress indicator while the profile is first loaded, the failure if
// that failed, else the greeting with the avatar letter, the member ID, and the account's devices. Built with the main window, so it is filled before the user first opens it.
Item {
    id: page
    objectName: "profileScreen"

    ProfileViewModel { id: profile }
    Component.onCompleted: {
        entered = showing
        Qt.callLater(profile.screenShown)
    }

    // The blocks slide and fade in the first time the page shows the profile.
    property bool entered: false
    readonly property bool showing: visible && profile.status === ProfileViewModel.Ready
    onShowingChanged: if (showing) entered = true

    BusyIndicator {
        objectName: "profileLoading"
        anchors.centerIn: parent
        visible: profile.status === ProfileViewModel.Loading
        running: visible
        Material.accent: AppTheme.primary
        Accessible.role: Accessible.Indicator
        Accessible.name: "Loading profile"
    }

    Label {
        objectName: "profileError"
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 64)
        visible: profile.status === ProfileViewModel.Failed
        text: profile.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 15
        color: AppTheme.error
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: profile.status === ProfileViewModel.Ready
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

            Heading {
                text: "My Profile"
                font.pixelSize: 26
                font.weight: Font.ExtraBold
                id: titleBlock
                transform: SlideIn { block: titleBlock; entered: page.entered; duration: 420 }
            }

            Rectangle {
                objectName: "profileHeader"
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 40
                radius: 20
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outline
                id: headerBlock
                transform: SlideIn { block: headerBlock; entered: page.entered; duration: 500 }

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

            Heading {
                Layout.topMargin: 4
                text: "Security & Details"
                font.pixelSize: 17
                font.weight: Font.Bold
                id: sectionBlock
                transform: SlideIn { block: sectionBlock; entered: page.entered; duration: 580 }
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
                id: memberBlock
                transform: SlideIn { block: memberBlock; entered: page.entered; duration: 660 }

                RowLayout {
                    id: tile
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 14
                    IconBadge {
                        iconName: "tag"
                        iconSize: 22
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
                id: devicesBlock
                transform: SlideIn { block: devicesBlock; entered: page.entered; duration: 740 }
            }
        }
    }
}
