import QtQuick
import QtQuick.Controls
import Zembrel.App

// A round button that shows only an icon; screen readers hear the action it performs, as a
// button, or as a check box when it is checkable. Its icon is decoration: the button carries
// the name. "Press" (and "Toggle" when checkable) do exactly what a click does.
ToolButton {
    id: button
    property string iconName
    property bool outlinedIcon: false
    property string actionName
    property color iconColor: AppTheme.textPrimary
    property real iconSize: 22

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.name: actionName
    ToolTip.text: actionName
    ToolTip.visible: hovered && actionName.length > 0
    ToolTip.delay: 600
    Accessible.onPressAction: button.activate()
    Accessible.onToggleAction: button.activate()

    function activate() {
        if (!button.enabled)
            return
        if (button.checkable) {
            button.toggle()
            button.toggled()
        }
        button.clicked()
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: width / 2
        color: button.down ? AppTheme.outline : button.hovered ? AppTheme.surfaceVariant : "transparent"
        FocusRing {
            shown: button.visualFocus
            cornerRadius: parent.radius
        }
    }

    contentItem: MaterialIcon {
        name: button.iconName
        outlined: button.outlinedIcon
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.4
    }
}
