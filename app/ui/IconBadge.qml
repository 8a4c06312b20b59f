import QtQuick
import Zembrel.App

// A Material icon on a faint tint of its colour, in a circle (or a rounded square when
// `cornerRadius` is set): the decorative badge beside titles, rows and feature lines.
Rectangle {
    id: badge
    property string iconName
    property bool outlined: false
    property color accent: AppTheme.primary
    property real diameter: 40
    property real iconSize: Math.round(diameter * 0.55)
    property real cornerRadius: diameter / 2

    implicitWidth: diameter
    implicitHeight: diameter
    radius: cornerRadius
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.14)

    MaterialIcon {
        anchors.centerIn: parent
        name: badge.iconName
        outlined: badge.outlined
        size: badge.iconSize
        color: badge.accent
    }
}
