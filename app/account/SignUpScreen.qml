import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The sign-up screen in its wide layout (introduction beside a form card) or its compact one
// (one centred column with Google sign-in); the navigator's "compact" argument chooses.
Page {
    id: screen
    objectName: "signUpScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Sign Up"
    Accessible.name: title
    property bool compact: false
    background: Rectangle { color: AppTheme.pageBackground }

    SignUpViewModel {
        id: signUp
        compact: screen.compact
    }
    // Earlier results and errors are cleared once the screen is up.
    Component.onCompleted: Qt.callLater(signUp.screenShown)

    Loader {
        anchors.fill: parent
        sourceComponent: screen.compact ? compactLayout : wideLayout
    }

    Component {
        id: wideLayout
        AccountWideLayout {
            title: "Start Your\nJourney"
            introText: "Create your account and unlock premium VPN features with unlimited access worldwide."
            features: [
                { icon: "verified_user", label: "Secure Account" },
                { icon: "cloud_sync", label: "Auto Sync" },
                { icon: "support_agent", label: "24/7 Support" }
            ]
            Heading {
                text: "Create Account"
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Label {
                text: "Get started with your free account"
                font.pixelSize: 14
                color: AppTheme.textSecondary
            }
            SignUpForm {
                Layout.fillWidth: true
                Layout.topMargin: 14
                viewModel: signUp
            }
        }
    }

    Component {
        id: compactLayout
        CompactAccountColumn {
            Heading {
                Layout.alignment: Qt.AlignHCenter
                text: "Create Account"
                font.pixelSize: 30
                font.weight: Font.ExtraBold
            }
            Label {
                Layout.fillWidth: true
                text: "Secure your internet in\nseconds. Join millions of protected users."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: AppTheme.textSecondary
            }
            SignUpForm {
                Layout.fillWidth: true
                Layout.topMargin: 18
                viewModel: signUp
            }
        }
    }
}
