import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The sign-up form both layouts share: user name, e-mail, password with its strength meter,
// the consent mark with the policy link, "Sign Up", (compact only) Google sign-in, and the link
// back to sign-in. Enter in a field submits.
ColumnLayout {
    id: form
    required property SignUpViewModel viewModel
    spacing: 14

    AppTextField {
        id: nameField
        objectName: "signUpUserName"
        label: "Username"
        leadingIcon: "person_outline"
        text: form.viewModel.userName
        onTextEdited: form.viewModel.userName = text
        focus: true
        onAccepted: form.viewModel.signUp()
    }
    AppTextField {
        objectName: "signUpEmail"
        label: "Email"
        leadingIcon: "mail_outline"
        text: form.viewModel.email
        onTextEdited: form.viewModel.email = text
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onAccepted: form.viewModel.signUp()
    }
    PasswordField {
        objectName: "signUpPassword"
        text: form.viewModel.password
        onTextEdited: form.viewModel.password = text
        passwordHidden: form.viewModel.hidePassword
        onToggleVisibilityRequested: form.viewModel.togglePasswordVisibility()
        onAccepted: form.viewModel.signUp()
    }
    ColumnLayout {
        objectName: "signUpStrength"
        visible: form.viewModel.strengthVisible
        Layout.fillWidth: true
        spacing: 4
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "Password strength"
        Accessible.description: form.viewModel.strengthLabel

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 4
            radius: 2
            color: AppTheme.outline
            Rectangle {
                width: parent.width * form.viewModel.strengthFraction
                height: parent.height
                radius: 2
                color: form.viewModel.strengthColor
                Behavior on width { NumberAnimation { duration: 200 } }
            }
        }
        Label {
            objectName: "signUpStrengthLabel"
            text: form.viewModel.strengthLabel
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: AppTheme.readableText(form.viewModel.strengthColor)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        AppCheckBox {
            objectName: "signUpConsent"
            checked: form.viewModel.consentTicked
            onToggled: form.viewModel.consentTicked = checked
            leftPadding: 0
            Accessible.name: "I agree to the User Consent Policy"
        }
        Label {
            text: "I agree to the "
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        LinkButton {
            objectName: "signUpConsentPolicy"
            text: "User Consent Policy"
            onClicked: consentDialog.open()
        }
        Item { Layout.fillWidth: true }
    }
    PrimaryButton {
        objectName: "signUpSubmit"
        text: "Sign Up"
        busy: form.viewModel.loading
        onClicked: form.viewModel.signUp()
    }
    TextDivider {
        visible: form.viewModel.compact
        Layout.topMargin: 2
        text: "Or Sign up with"
    }
    GoogleButton {
        objectName: "signUpGoogle"
        visible: form.viewModel.compact
        enabled: !form.viewModel.loading
        onClicked: form.viewModel.continueWithGoogle()
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4
        Label {
            text: "Already have an account?"
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        LinkButton {
            objectName: "signUpLogin"
            text: "Login"
            enabled: !form.viewModel.loading
            onClicked: form.viewModel.openSignIn()
        }
    }

    UserConsentDialog {
        id: consentDialog
        objectName: "userConsentDialog"
        parent: Overlay.overlay
        statements: form.viewModel.consentStatements
    }
}
