import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// A modal question over a dimmed window: icon badge, title, text, a cancel and a confirm
// button. Escape or a click outside counts as cancel; Enter confirms.
Dialog {
    id: dialog
    property string iconName
    property string message
    property string confirmText: "OK"
    property string cancelText: "Cancel"
    property color accent: AppTheme.primary
    // A popup lies outside the screen's tree, so it takes the app's font itself.
    font.family: AppTheme.fontFamily

    signal confirmed()
    signal cancelled()

    modal: true
    dim: true
    // Keys reach the dialog, not the screen behind it, while it is open.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 380
    padding: 24

    property bool answered: false
    onAboutToShow: answered = false
    onClosed: if (!answered) cancelled()

    function answer(yes) {
        answered = true
        close()
        if (yes) confirmed(); else cancelled()
    }

    background: Rectangle {
        radius: 20
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
    }
    header: null
    footer: null

    contentItem: ColumnLayout {
        spacing: 14
        focus: true
        // A popup is no item: its content speaks for it.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.message
        Keys.onReturnPressed: dialog.answer(true)
        Keys.onEnterPressed: dialog.answer(true)

        IconBadge {
            Layout.alignment: Qt.AlignHCenter
            diameter: 56
            iconSize: 28
            iconName: dialog.iconName
            accent: dialog.accent
        }
        Heading {
            Layout.fillWidth: true
            text: dialog.title
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Label {
            Layout.fillWidth: true
            text: dialog.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            Button {
                id: cancelButton
                objectName: dialog.objectName + "Cancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 46
                text: dialog.cancelText
                flat: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                Accessible.onPressAction: cancelButton.clicked()
                onClicked: dialog.answer(false)
                background: Rectangle {
                    radius: 12
                    color: cancelButton.down ? AppTheme.outline : AppTheme.surfaceVariant
                    FocusRing { shown: cancelButton.visualFocus }
                }
                contentItem: Label {
                    text: cancelButton.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
            PrimaryButton {
                Layout.preferredWidth: 1
                objectName: dialog.objectName + "Confirm"
                text: dialog.confirmText
                fill: dialog.accent
                implicitHeight: 46
                onClicked: dialog.answer(true)
            }
        }
    }
}
