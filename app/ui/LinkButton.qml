import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// A text link in the brand colour ("Sign Up", "Forgot password?"), with an optional icon before
// it. Deliberately not a Button: a Qt Quick control reports its own role to screen readers,
// whatever role it is given, and this one must be heard as a link.
Item {
    id: link
    property string text
    property string iconName
    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed
    signal clicked()

    opacity: enabled ? 1 : 0.5
    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.focusable: true
    // A disabled link takes no press from assistive technology either, as it takes no click.
    Accessible.onPressAction: if (link.enabled) link.clicked()
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Keys.onSpacePressed: link.clicked()

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; onTapped: link.clicked() }

    FocusRing {
        shown: link.activeFocus
        cornerRadius: 4
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        MaterialIcon {
            visible: link.iconName.length > 0
            name: link.iconName
            size: 18
            color: label.color
        }
        Label {
            id: label
            text: link.text
            font.pixelSize: 14
            font.weight: Font.Bold
            font.underline: link.hovered || link.activeFocus
            color: link.down ? Qt.darker(AppTheme.primaryText, 1.2) : AppTheme.primaryText
        }
    }
}
