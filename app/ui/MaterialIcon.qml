import QtQuick
import Zembrel.App

// A Material icon drawn from the bundled icon fonts by its ligature name ("wifi_off").
// Decorative: screen readers skip it; the control that holds it carries the name.
Text {
    id: icon
    property string name
    property bool outlined: false
    property real size: 24

    text: name
    font.family: outlined ? AppTheme.outlinedIconFontFamily : AppTheme.iconFontFamily
    font.pixelSize: size
    color: AppTheme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
