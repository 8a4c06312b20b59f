import QtQuick
import Zembrel.App

// The first screen: product picture, name and subtitle, the progress bar and the status line
// while the start-up checks run. It is drawn before Qt Quick Controls are read (AppRoot.qml),
// so it is built from Qt Quick items alone.
Rectangle {
    id: splash
    objectName: "splashScreen"
    color: AppTheme.pageBackground
    // Heard as a tab of the window, like every screen's page: it carries the screen's name.
    Accessible.role: Accessible.PageTab
    Accessible.name: "Zembrel VPN"

    SplashViewModel { id: viewModel }

    Column {
        anchors.centerIn: parent
        width: 360

        Column {
            id: brand
            anchors.horizontalCenter: parent.horizontalCenter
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
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                height: 120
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
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 12
                text: "Zembrel VPN"
                font.pixelSize: 34
                font.weight: Font.ExtraBold
            }
            Text {
                objectName: "splashSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Surely Secure and Quick"
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                color: AppTheme.textSecondary
            }
        }

        Item {
            width: 1
            height: 40
        }

        // Read by a screen reader as a progress bar: its role, name, value and range.
        Item {
            id: bar
            objectName: "splashProgress"
            width: parent.width
            height: 6
            property real from: 0
            property real to: 1
            property real value: viewModel.progress
            Behavior on value { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "Start-up progress"

            Rectangle {
                anchors.fill: parent
                radius: 3
                color: AppTheme.surfaceVariant
            }
            Rectangle {
                width: bar.value * parent.width
                height: parent.height
                radius: 3
                color: AppTheme.primary
            }
        }

        Text {
            objectName: "splashStatus"
            width: parent.width
            topPadding: 16
            text: viewModel.statusText
            color: viewModel.statusIsError ? AppTheme.error : AppTheme.textSecondary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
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
