import QtQuick
import Zembrel.App

// The root application: the page colour, and over it the screen host (ScreenHost.qml) with the
// screen stack and the floating notices. The host needs Qt Quick Controls, the longest read of
// start-up, so it is read off the GUI thread while the first frames are drawn. The splash needs
// no Controls: until the host is ready, it is drawn here on its own, and the host then takes that
// same splash into its stack.
Rectangle {
    id: root
    objectName: "appRoot"
    anchors.fill: parent
    color: AppTheme.pageBackground

    // True once the screen stack exists and mirrors the navigator.
    readonly property bool ready: host.status === Loader.Ready
    // The screen host could not be read or built (the engine has said why): nothing past the
    // splash can be shown.
    signal hostFailed()

    Loader {
        id: firstScreen
        anchors.fill: parent
        active: false
        source: "SplashScreen.qml"
    }

    // Until the host is ready only the splash can be shown; the host builds whatever else the
    // navigator holds by then.
    Connections {
        target: Navigator
        enabled: !root.ready
        function onReplacedAll() { firstScreen.active = Navigator.currentRoute === "splash" }
        function onReplacedTop() {
            if (Navigator.depth === 1)
                firstScreen.active = false
        }
    }

    // The stack hands a screen it did not build back to where it came from once the screen has
    // left; the splash ends there.
    Connections {
        target: firstScreen.item
        function onParentChanged() {
            if (root.ready && firstScreen.item.parent === firstScreen)
                Qt.callLater(() => firstScreen.active = false)
        }
    }

    Loader {
        id: host
        anchors.fill: parent
        asynchronous: true
        active: false
        source: "ScreenHost.qml"
        onLoaded: item.mirrorNavigator(firstScreen.item)
        onStatusChanged: {
            if (status === Loader.Error)
                root.hostFailed()
        }
    }
    // The host starts on the next pass of the event loop: the engine reads one file at a time,
    // and the splash, shown as soon as the root exists, must not wait behind the Controls import.
    Component.onCompleted: Qt.callLater(() => host.active = true)
}
