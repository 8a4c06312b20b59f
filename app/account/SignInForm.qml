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
        AppCheckBox {
            objectName: "signInRememberMe"
            text: "Remember me"
            checked: form.viewModel.rememberMe
            onToggled: form.viewModel.rememberMe = checked
            leftPadding: 0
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
    TextDivider {
        Layout.topMargin: 2
        text: "Or Login in with"
    }
    GoogleButton {
        objectName: "signInGoogle"
        enabled: !form.viewModel.busy
        onClicked: form.viewModel.continueWithGoogle()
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
