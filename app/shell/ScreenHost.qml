import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zembrel.App

// What the root application shows once Qt Quick Controls are read: the theme from AppTheme, the
// one screen stack, which mirrors the Navigator, and the notice card and message bar floating at
// the bottom of the window. The root paints the page colour behind it.
Pane {
    id: host
    padding: 0

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.pageBackground
    Material.foreground: AppTheme.textPrimary
    font.family: AppTheme.fontFamily

    background: null

    StackView {
        id: stack
        objectName: "screenStack"
        anchors.fill: parent

        // Whole-stack and top replacements fade; pushes and pops keep the style's slide.
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300; easing.type: Easing.InCubic }
        }
    }

    // Builds the navigator's stack as it stands, without transitions. `firstScreen`, the splash
    // the root drew before this host existed, becomes the bottom screen instead of a second one.
    function mirrorNavigator(firstScreen) {
        const screens = Navigator.screens()
        for (let i = 0; i < screens.length; ++i) {
            const screen = i === 0 && firstScreen ? firstScreen : screens[i].screen.toString()
            stack.push(screen, screens[i].arguments, StackView.Immediate)
        }
    }

    Connections {
        target: Navigator
        function onReplacedAll(screen, args) { stack.replace(null, screen.toString(), args) }
        function onReplacedTop(screen, args) { stack.replace(stack.currentItem, screen.toString(), args) }
        function onPushed(screen, args) { stack.push(screen.toString(), args) }
        function onPopped() { stack.pop() }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, parent.width - 48)
        spacing: 10
        z: 10

        // Each is built when its first notice or message comes and then kept: many runs show
        // none, and the first frame need not wait for them.
        Loader {
            width: parent.width
            visible: NoticeService.noticeVisible
            active: false
            Binding on active { when: NoticeService.noticeVisible; value: true; restoreMode: Binding.RestoreNone }
            source: "NoticeCard.qml"
        }
        Loader {
            width: parent.width
            visible: NoticeService.messageVisible
            active: false
            Binding on active { when: NoticeService.messageVisible; value: true; restoreMode: Binding.RestoreNone }
            source: "MessageBar.qml"
        }
    }
}
