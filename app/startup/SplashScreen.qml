import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The first screen: product picture, name and subtitle, the progress bar and the status line
// while the start-up checks run.
Page {
    id: splash
    objectName: "splashScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Zembrel VPN"
    Accessible.name: title
    background: Rectangle { color: AppTheme.pageBackground }

    SplashViewModel { id: viewModel }

    ColumnLayout {
        anchors.centerIn: parent
        width: 360
        spacing: 0

        ColumnLayout {
            id: brand
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            opacity: 0
            transform: Translate { id: brandShift; y: 24 }
            Component.onCompleted: entrance.start()

            ParallelAnimation {
                id: entrance
                NumberAnimation { target: brand; property: "opacity"; to: 1; duration: 1000; easing.type: Easing.OutCubic }
                NumberAnimation { target: brandShift; property: "y"; to: 0; duration: 1000; easing.type: Easing.OutCubic }
            }

            Image {
                objectName: "splashPicture"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: "qrc:/assets/tovel 1.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                // Decoded off the GUI thread: the brand fades in, so the first frame does not
                // show the picture and need not wait for it.
                asynchronous: true
                Accessible.ignored: true
            }
            Heading {
                objectName: "splashTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                text: "Zembrel VPN"
                font.pixelSize: 34
                font.weight: Font.ExtraBold
                color: AppTheme.textPrimary
            }
            Label {
                objectName: "splashSubtitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Surely Secure and Quick"
                font.pixelSize: 16
                color: AppTheme.textSecondary
            }
        }

        ProgressBar {
            id: bar
            objectName: "splashProgress"
            Layout.fillWidth: true
            Layout.topMargin: 40
            from: 0
            to: 1
            value: viewModel.progress
            Behavior on value { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "Start-up progress"

            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: AppTheme.surfaceVariant
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: AppTheme.primary
                }
            }
        }

        Label {
            objectName: "splashStatus"
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: viewModel.statusText
            color: viewModel.statusIsError ? AppTheme.error : AppTheme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // A failed start-up check is spoken as it appears.
    LiveAnnouncer {
        objectName: "splashAnnouncer"
        message: viewModel.statusIsError ? viewModel.statusText : ""
    }
}
