import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The sign-in screen in its wide layout (introduction beside a form card) or its compact one
// (one centred column); the navigator's "compact" argument chooses.
Page {
    id: screen
    objectName: "signInScreen"
    property bool compact: false
    background: Rectangle { color: AppTheme.pageBackground }

    SignInViewModel {
        id: signIn
        compact: screen.compact
    }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.compact ? compactLayout : wideLayout
    }

    Component {
        id: wideLayout
        Item {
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
                        text: "Welcome\nBack!"
                        font.pixelSize: 40
                        font.weight: Font.ExtraBold
                        lineHeight: 1.05
                        color: AppTheme.textPrimary
                        Accessible.name: "Welcome Back!"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Log in to secure your connection and stay protected with real-time updates on your activity."
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: AppTheme.textSecondary
                    }
                    Repeater {
                        model: [
                            { icon: "shield", label: "Secure & Private" },
                            { icon: "speed", label: "Lightning Fast" },
                            { icon: "devices", label: "Multi-Device Support" }
                        ]
                        delegate: RowLayout {
                            required property var modelData
                            spacing: 12
                            Rectangle {
                                implicitWidth: 36
                                implicitHeight: 36
                                radius: 10
                                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                                MaterialIcon {
                                    anchors.centerIn: parent
                                    name: modelData.icon
                                    size: 20
                                    color: AppTheme.primary
                                }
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
                    Layout.preferredHeight: card.implicitHeight + 64
                    radius: 20
                    color: AppTheme.surface
                    border.width: 1
                    border.color: AppTheme.outline
                    ColumnLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 32
                        spacing: 6
                        Heading {
                            text: "Login to Your Account"
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            text: "Enter your credentials to continue"
                            font.pixelSize: 14
                            color: AppTheme.textSecondary
                        }
                        SignInForm {
                            Layout.fillWidth: true
                            Layout.topMargin: 14
                            viewModel: signIn
                            resetLinkText: "Forgot password?"
                        }
                    }
                }
            }
        }
    }

    Component {
        id: compactLayout
        Item {
            ColumnLayout {
                id: column
                anchors.centerIn: parent
                width: 400
                spacing: 6
                opacity: 0
                transform: Translate { id: rise; y: 30 }
                Component.onCompleted: entrance.start()
                ParallelAnimation {
                    id: entrance
                    NumberAnimation { target: column; property: "opacity"; to: 1; duration: 500; easing.type: Easing.OutCubic }
                    NumberAnimation { target: rise; property: "y"; to: 0; duration: 500; easing.type: Easing.OutCubic }
                }

                Heading {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Welcome Back"
                    font.pixelSize: 30
                    font.weight: Font.ExtraBold
                    color: AppTheme.textPrimary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Enter your email and password to log in"
                    font.pixelSize: 15
                    color: AppTheme.textSecondary
                }
                SignInForm {
                    Layout.fillWidth: true
                    Layout.topMargin: 22
                    viewModel: signIn
                    resetLinkText: "Forget password ?"
                }
            }
        }
    }
}
