import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The password reset screen in its wide layout (introduction beside a form card with a back
// arrow) or its compact one (a top bar with the back button over one centred column).
Page {
    id: screen
    objectName: "resetPasswordScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Reset Password"
    Accessible.name: title
    property bool compact: false
    background: Rectangle { color: AppTheme.pageBackground }

    ResetPasswordViewModel {
        id: reset
        compact: screen.compact
    }

    header: ToolBar {
        visible: screen.compact
        background: Rectangle { color: AppTheme.pageBackground }
        IconButton {
            objectName: screen.compact ? "resetPasswordBack" : ""
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            actionName: "Back"
            onClicked: reset.close()
        }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.compact ? compactLayout : wideLayout
    }

    // The form both layouts share: the e-mail field, "Submit", the link back to sign-in.
    component ResetForm: ColumnLayout {
        id: form
        property string backLinkText
        property bool backLinkIcon: false
        required property ResetPasswordViewModel viewModel
        spacing: 14

        AppTextField {
            objectName: "resetPasswordEmail"
            label: "Enter your email"
            leadingIcon: "mail_outline"
            text: form.viewModel.email
            onTextEdited: form.viewModel.email = text
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            focus: true
            onAccepted: form.viewModel.submit()
        }
        PrimaryButton {
            objectName: "resetPasswordSubmit"
            text: "Submit"
            busy: form.viewModel.loading
            onClicked: form.viewModel.submit()
        }
        LinkButton {
            objectName: "resetPasswordBackToLogin"
            Layout.alignment: Qt.AlignHCenter
            text: form.backLinkText
            iconName: form.backLinkIcon ? "arrow_back" : ""
            onClicked: form.viewModel.openSignIn()
        }
    }

    Component {
        id: wideLayout
        AccountWideLayout {
            title: "Reset Your\nPassword"
            introText: "Don't worry! It happens to the best of us. Enter your email and we'll send you a reset link."
            features: [
                { icon: "email", label: "Check your inbox" },
                { icon: "timer", label: "Link valid for 1 hour" },
                { icon: "shield", label: "Secure process" }
            ]
            IconButton {
                objectName: "resetPasswordBack"
                Layout.leftMargin: -8
                iconName: "arrow_back"
                actionName: "Back"
                onClicked: reset.close()
            }
            Heading {
                text: "Forgot Password?"
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Label {
                text: "Enter your registered email address"
                font.pixelSize: 14
                color: AppTheme.textSecondary
            }
            ResetForm {
                Layout.fillWidth: true
                Layout.topMargin: 14
                viewModel: reset
                backLinkText: "Back to Login"
                backLinkIcon: true
            }
        }
    }

    Component {
        id: compactLayout
        CompactAccountColumn {
            Heading {
                Layout.alignment: Qt.AlignHCenter
                text: "Forgot Password ?"
                font.pixelSize: 30
                font.weight: Font.ExtraBold
            }
            Label {
                Layout.fillWidth: true
                text: "Please enter your email we will send you\npassword reset link to your email."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: AppTheme.textSecondary
            }
            ResetForm {
                Layout.fillWidth: true
                Layout.topMargin: 18
                viewModel: reset
                backLinkText: "Back to Login ?"
            }
        }
    }
}
