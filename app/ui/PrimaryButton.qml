import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zembrel.App

// Full-width button in the brand colour. While `busy`, a progress indicator takes the place
// of its label; it is drawn greyed out while disabled. Assistive technology's "Press" does what
// a click does, and nothing while it is disabled.
Button {
    id: button
    property bool busy: false
    property string iconName
    property color fill: AppTheme.primary

    Layout.fillWidth: true
    implicitHeight: 50
    focusPolicy: Qt.StrongFocus
    font.pixelSize: 16
    font.weight: Font.Bold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: busy ? "In progress" : ""
    Accessible.onPressAction: if (button.enabled) button.clicked()

    background: Rectangle {
        radius: 12
        color: !button.enabled && !button.busy ? AppTheme.outline
             : button.down ? Qt.darker(button.fill, 1.15)
             : button.hovered ? Qt.lighter(button.fill, 1.08) : button.fill
        FocusRing { shown: button.visualFocus }
    }

    contentItem: Item {
        implicitHeight: 24
        RowLayout {
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8
            MaterialIcon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: 20
                color: label.color
            }
            Label {
                id: label
                text: button.text
                font: button.font
                // Dark ink or white, whichever reads better on this fill (teal, or red for a
                // destructive answer).
                color: button.enabled ? AppTheme.onColour(button.fill) : AppTheme.textSecondary
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            implicitWidth: 28
            implicitHeight: 28
            Material.accent: AppTheme.onColour(button.fill)
            Accessible.ignored: true
        }
    }
}
