import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// A thin line on both sides of a short text ("Or Login in with").
RowLayout {
    property string text
    Layout.fillWidth: true
    spacing: 12
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outline }
    Label {
        text: parent.text
        font.pixelSize: 13
        color: AppTheme.textSecondary
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outline }
}
