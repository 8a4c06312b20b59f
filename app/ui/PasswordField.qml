import QtQuick
import QtQuick.Controls
import Zembrel.App

// Password field: every character shows as "•" while `passwordHidden`; the trailing eye
// button asks to toggle it (the screen's view-model owns the flag).
AppTextField {
    id: field
    property bool passwordHidden: true
    signal toggleVisibilityRequested()

    label: "Password"
    leadingIcon: "lock"
    echoMode: passwordHidden ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    rightPadding: 48
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    IconButton {
        objectName: field.objectName + "VisibilityToggle"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: field.passwordHidden ? "visibility" : "visibility_off"
        actionName: field.passwordHidden ? "Show password" : "Hide password"
        iconColor: AppTheme.textSecondary
        onClicked: field.toggleVisibilityRequested()
    }
}
