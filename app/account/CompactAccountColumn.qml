import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The compact layout of the sign-in, sign-up and password reset screens: one centred column that slides
// and fades in, scrolling when the window is too short for it.
Flickable {
    id: flick
    default property alias content: column.data
    property int columnWidth: 400

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    clip: true
    // Only a column taller than the window scrolls; one that fits takes every press directly.
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    ColumnLayout {
        id: column
        width: flick.columnWidth
        x: (flick.width - width) / 2
        y: Math.max(24, (flick.height - implicitHeight) / 2)
        spacing: 6
        opacity: 0
        transform: Translate { id: rise; y: 30 }
        Component.onCompleted: entrance.start()
        ParallelAnimation {
            id: entrance
            NumberAnimation { target: column; property: "opacity"; to: 1; duration: 500; easing.type: Easing.OutCubic }
            NumberAnimation { target: rise; property: "y"; to: 0; duration: 500; easing.type: Easing.OutCubic }
        }
    }
}
