import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The sign-in screen in its wide layout (introduction beside a form card) or its compact one
// (one centred column that scrolls when the window is short); the navigator's "compact"
// argument chooses.
Page {
    id: screen
    objectName: "signInScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Sign In"
    Accessible.name: title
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
        AccountWideLayout {
            title: "Welcome\nBack!"
            introText: "Log in to secure your connection and stay protected with real-time updates on your activity."
            features: [
                { icon: "shield", label: "Secure & Private" },
                { icon: "speed", label: "Lightning Fast" },
                { icon: "devices", label: "Multi-Device Support" }
            ]
            Heading {
                text: "Login to Your Account"
                font.pixelSize: 22
                font.weight: Font.Bold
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

    Component {
        id: compactLayout
        CompactAccountColumn {
            Heading {
                Layout.alignment: Qt.AlignHCenter
                text: "Welcome Back"
                font.pixelSize: 30
                font.weight: Font.ExtraBold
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
