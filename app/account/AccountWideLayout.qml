import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The wide layout of the sign-in, sign-up and password reset screens: an introduction column (the
// illustration, a title, a text and three feature lines) beside a card holding the form. The
// content is at most 1000 wide and fades in when the screen opens.
Item {
    id: layout
    property string title
    property string introText
    // [{ icon: "<material icon>", label: "<text>" }, ...]
    property var features: []
    default property alias cardContent: cardColumn.data

    opacity: 0
    Component.onCompleted: fadeIn.start()
    NumberAnimation on opacity { id: fadeIn; running: false; to: 1; duration: 600; easing.type: Easing.OutCubic }

    RowLayout {
        anchors.centerIn: parent
        width: Math.min(1000, parent.width) - 96
        spacing: 56

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 16
            Image {
                source: "qrc:/assets/tovel 1.png"
                Layout.preferredWidth: 90
                Layout.preferredHeight: 90
                sourceSize.width: 180
                sourceSize.height: 180
                Accessible.ignored: true
            }
            Heading {
                text: layout.title
                font.pixelSize: 40
                font.weight: Font.ExtraBold
                lineHeight: 1.05
            }
            Label {
                Layout.fillWidth: true
                text: layout.introText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: AppTheme.textSecondary
            }
            Repeater {
                model: layout.features
                delegate: RowLayout {
                    required property var modelData
                    spacing: 12
                    IconBadge {
                        diameter: 36
                        iconSize: 20
                        cornerRadius: 10
                        iconName: modelData.icon
                    }
                    Label {
                        text: modelData.label
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppTheme.textPrimary
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 420
            Layout.preferredHeight: cardColumn.implicitHeight + 64
            radius: 20
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline
            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: 32
                spacing: 6
            }
        }
    }
}
