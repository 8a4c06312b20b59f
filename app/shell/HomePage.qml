import QtQuick
import QtQuick.Layouts
import Zembrel.App

// The main window's Home page: the locations panel beside the connection page, equal widths.
// The connection page comes first in the item tree, so Tab reaches the power button before the
// long list of locations; the row is laid out right to left to keep it on the right.
Item {
    id: page
    objectName: "homePageContent"

    RowLayout {
        anchors.fill: parent
        spacing: 0
        layoutDirection: Qt.RightToLeft

        HomeScreen {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppTheme.outlineVariant
            Accessible.ignored: true
        }
        LocationsPanel {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            // The window shows one page at a time and hides the others: visible means "the
            // Home page is the one shown", which the panel's periodic latency pass waits for.
            pageActive: page.visible
        }
    }
}
