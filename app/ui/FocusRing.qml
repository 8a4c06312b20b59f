import QtQuick
import Zembrel.App

// The keyboard focus mark of every focusable control: a ring in the brand colour just outside
// the control's shape. Placed inside the control's background (or the control itself), it
// follows that item's size; `shown` is the control's keyboard focus, so a mouse click draws none.
Rectangle {
    property bool shown: false
    // The corner radius of the shape it surrounds.
    property real cornerRadius: 12
    readonly property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: cornerRadius + gap
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    visible: shown
}
