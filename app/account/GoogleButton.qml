import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// "Continue with Google": a full-width outlined button with the Google logo, on the sign-in and
// the compact sign-up screens.
Button {
    id: google
    Layout.fillWidth: true
    implicitHeight: 50
    text: "Continue with Google"
    flat: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.onPressAction: if (google.enabled) google.clicked()
    background: Rectangle {
        radius: 12
        color: google.down ? AppTheme.outline : AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
        FocusRing { shown: google.visualFocus }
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
