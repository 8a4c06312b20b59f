import QtQuick
import QtQuick.Controls
import Zembrel.App

// Eight grey rows with a light band sweeping across them every 2 seconds, while the first
// catalogue load runs.
Column {
    id: placeholders
    spacing: 8
    Accessible.role: Accessible.Indicator
    Accessible.name: "Loading locations"
    Accessible.description: "Busy"

    property real sweep: 0
    NumberAnimation on sweep {
        from: -0.3
        to: 1.3
        duration: 2000
        loops: Animation.Infinite
        running: placeholders.visible
    }

    Repeater {
        model: 8
        Rectangle {
            width: placeholders.width
            height: 48
            radius: 10
            clip: true
            color: AppTheme.surfaceVariant
            Rectangle {
                width: parent.width * 0.3
                height: parent.height
                x: parent.width * placeholders.sweep - width / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 0.5; color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0.7) }
                    GradientStop { position: 1.0; color: "transparent" }
                }
            }
        }
    }
}
