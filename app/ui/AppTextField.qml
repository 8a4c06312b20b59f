import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// One-line text field; its label is shown as the placeholder and names it for screen readers.
TextField {
    id: field
    property string label
    property string leadingIcon

    placeholderText: label
    selectByMouse: true
    leftPadding: leadingIcon.length > 0 ? 44 : 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14
    font.pixelSize: 15
    color: AppTheme.textPrimary
    placeholderTextColor: AppTheme.textSecondary
    Layout.fillWidth: true

    Accessible.role: Accessible.EditableText
    Accessible.name: label
    // The text input reports a password edit by itself; setting that flag here as well would
    // clear the name.

    background: Rectangle {
        implicitHeight: 50
        radius: 12
        color: AppTheme.surfaceVariant
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? AppTheme.primaryText : AppTheme.outline
    }

    MaterialIcon {
        visible: field.leadingIcon.length > 0
        name: field.leadingIcon
        size: 20
        color: AppTheme.textSecondary
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }
}
