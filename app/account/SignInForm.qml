import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The sign-in form both layouts share: e-mail, password, "Remember me" with the reset link,
// "Login", the divider, "Continue with Google" and the sign-up link. Enter submits.
ColumnLayout {
    id: form
    required property SignInViewModel viewModel
    property string resetLinkText: "Forgot password?"
    spacing: 14

    AppTextField {
        id: emailField
        objectName: "signInEmail"
        label: "Email"
        leadingIcon: "mail_outline"
        text: form.viewModel.email
        onTextEdited: form.viewModel.email = text
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        focus: true
        KeyNavigation.tab: passwordField
        onAccepted: form.viewModel.login()
    }
    PasswordField {
        id: passwordField
        objectName: "signInPassword"
        text: form.viewModel.password
        onTextEdited: form.viewModel.password = text
        passwordHidden: form.viewModel.hidePassword
        onToggleVisibilityRequested: form.viewModel.togglePasswordVisibility()
        onAccepted: form.viewModel.login()
    }
    RowLayout {
        Layout.fillWidth: true
        CheckBox {
            objectName: "signInRememberMe"
            text: "Remember me"
            checked: form.viewModel.rememberMe
            onToggled: form.viewModel.rememberMe = checked
            leftPadding: 0
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        LinkButton {
            objectName: "signInForgotPassword"
            text: form.resetLinkText
            enabled: !form.viewModel.busy
            onClicked: form.viewModel.openPasswordReset()
        }
    }
    PrimaryButton {
        objectName: "signInLogin"
        text: "Login"
        busy: form.viewModel.busy
        onClicked: form.viewModel.login()
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 12
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outline }
        Label {
            text: "Or Login in with"
            font.pixelSize: 13
            color: AppTheme.textSecondary
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outline }
    }
    Button {
        id: google
        objectName: "signInGoogle"
        Layout.fillWidth: true
        implicitHeight: 50
        text: "Continue with Google"
        enabled: !form.viewModel.busy
        flat: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        onClicked: form.viewModel.continueWithGoogle()
        background: Rectangle {
            radius: 12
            color: google.down ? AppTheme.outline : AppTheme.surface
            border.width: google.visualFocus ? 2 : 1
            border.color: google.visualFocus ? AppTheme.primary : AppTheme.outline
        }
        contentItem: RowLayout {
            spacing: 10
            opacity: google.enabled ? 1 : 0.5
            Item { Layout.fillWidth: true }
            Image {
                source: "qrc:/assets/google (4).png"
                sourceSize.width: 22
                sourceSize.height: 22
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                Accessible.ignored: true
            }
            Label {
                text: google.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textPrimary
            }
            Item { Layout.fillWidth: true }
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4
        Label {
            text: "Don't have an account?"
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        LinkButton {
            objectName: "signInSignUp"
            text: "Sign Up"
            enabled: !form.viewModel.busy
            onClicked: form.viewModel.openSignUp()
        }
    }
}
