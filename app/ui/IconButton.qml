import QtQuick
import QtQuick.Controls
import Zembrel.App

// A round button that shows only an icon; screen readers hear the action it performs, as a
// button, or as a check box when it is checkable.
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

    contentItem: MaterialIcon {
        name: button.iconName
        outlined: button.outlinedIcon
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.4
    }
}
