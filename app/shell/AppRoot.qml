import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zembrel.App

// The root application: theme from AppTheme, and the one navigation stack every screen
// lives in. The first screen is the splash screen.
Pane {
    id: root
    objectName: "appRoot"
    anchors.fill: parent
    padding: 0

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.pageBackground
    font.family: AppTheme.fontFamily

    background: Rectangle { color: AppTheme.pageBackground }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: SplashScreen {}
    }
}
