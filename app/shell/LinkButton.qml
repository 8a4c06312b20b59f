import QtQuick
import QtQuick.Controls
import Zembrel.App

// A text link in the brand colour ("Sign Up", "Forgot password?").
AbstractButton {
    id: link
    focusPolicy: Qt.StrongFocus
    padding: 2
    font.pixelSize: 14
    font.weight: Font.Bold
    Accessible.role: Accessible.Link
    Accessible.name: text
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Label {
        text: link.text
        font: link.font
        color: link.down ? Qt.darker(AppTheme.primary, 1.2) : AppTheme.primary
        font.underline: link.hovered || link.visualFocus
    }
}
