import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zembrel.App

// The locations panel of the Home page: header, tabs, fastest card, search and the list area.
// The main window binds pageActive to "the Home page is the one shown".
Pane {
    id: panel
    objectName: "locationsPanel"
    padding: 16

    property alias pageActive: viewModel.pageActive
    readonly property LocationsPanelViewModel viewModel: viewModel

    background: Rectangle { color: AppTheme.pageBackground }

    LocationsPanelViewModel { id: viewModel }

    // The pill of the tab chips and the "A-Z" chip, filled while current or on.
    component ChipBackground: Rectangle {
        property bool highlighted
        property bool focused
        implicitHeight: 34
        radius: height / 2
        color: highlighted ? AppTheme.primary : "transparent"
        border.width: focused ? 2 : 1
        border.color: highlighted ? AppTheme.primary : AppTheme.outline
    }
    component ChipLabel: Label {
        property bool highlighted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 13
        font.weight: Font.Bold
        color: highlighted ? AppTheme.onPrimary : AppTheme.textPrimary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Heading {
                objectName: "locationsTitle"
                Layout.fillWidth: true
                text: "Locations"
                font.pixelSize: 22
                font.weight: Font.Bold
            }

            ToolButton {
                id: refreshButton
                objectName: "refreshLocationsButton"
                enabled: !viewModel.refreshing
                text: "refresh"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                ToolTip.visible: hovered
                ToolTip.text: "Refresh locations"
                Accessible.role: Accessible.Button
                Accessible.name: "Refresh locations"
                Accessible.description: viewModel.refreshing ? "Refreshing" : ""
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        padding: 0
                        running: viewModel.refreshing
                        visible: running
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: !viewModel.refreshing
                        text: refreshButton.text
                        font: refreshButton.font
                        color: Material.foreground
                    }
                }
                onClicked: viewModel.refresh()
            }

            Button {
                id: sortChip
                objectName: "sortByNameChip"
                text: "A-Z"
                checkable: true
                checked: viewModel.sortByName
                implicitHeight: 34
                leftPadding: 14
                rightPadding: 14
                topInset: 0
                bottomInset: 0
                Accessible.name: "Sort A-Z"
                background: ChipBackground { highlighted: sortChip.checked; focused: sortChip.visualFocus }
                contentItem: ChipLabel { text: sortChip.text; highlighted: sortChip.checked }
                onClicked: {
                    viewModel.toggleSort()
                    checked = Qt.binding(() => viewModel.sortByName)
                }
            }
        }

        ListView {
            id: tabs
            objectName: "locationTabs"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            model: viewModel.tabTitles
            Accessible.role: Accessible.PageTabList
            delegate: TabButton {
                id: tabChip
                required property int index
                required property string modelData
                readonly property bool current: index === viewModel.tabIndex
                objectName: "locationTab_" + index
                width: implicitWidth
                height: 34
                leftPadding: 12
                rightPadding: 12
                text: modelData
                checked: current
                Accessible.name: modelData
                background: ChipBackground { highlighted: tabChip.current; focused: tabChip.visualFocus }
                contentItem: ChipLabel { text: tabChip.text; highlighted: tabChip.current }
                onClicked: {
                    viewModel.tabIndex = index
                    checked = Qt.binding(() => tabChip.current)
                }
            }
        }

        Button {
            objectName: "fastestLocationCard"
            Layout.fillWidth: true
            visible: viewModel.fastestCardShown
            padding: 12
            flat: true
            Accessible.name: "Fastest Location"
            Accessible.description: "Optimal server connection"
            Accessible.selected: viewModel.fastestSelected
            background: Rectangle {
                radius: 12
                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.10)
                border.color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.35)
            }
            contentItem: RowLayout {
                spacing: 12
                Label {
                    text: "bolt"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 26
                    color: AppTheme.primary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: "Fastest Location"; font.pixelSize: 15; font.weight: Font.Bold }
                    Label { text: "Optimal server connection"; font.pixelSize: 12; color: Material.hintTextColor }
                }
                Label {
                    text: "chevron_right"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: Material.hintTextColor
                }
            }
            onClicked: viewModel.pickFastest()
        }

        TextField {
            id: search
            objectName: "locationSearchField"
            Layout.fillWidth: true
            placeholderText: "Search locations..."
            leftPadding: 40
            Accessible.role: Accessible.EditableText
            Accessible.name: "Search locations"
            onTextEdited: viewModel.searchText = text
            Label {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "search"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: Material.hintTextColor
            }
        }

        StackLayout {
            objectName: "locationsListArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The order of LocationsPanelViewModel.Area.
            currentIndex: viewModel.listArea

            LocationPlaceholders { objectName: "locationPlaceholders" }

            LocationsMessage {
                objectName: "locationsErrorView"
                icon: viewModel.errorUpdateRequired ? "system_update" : "cloud_off"
                title: viewModel.errorTitle
                message: viewModel.errorMessage
                actionText: "Retry"
                actionName: "retryLocationsButton"
                busy: viewModel.refreshing
                onActionTriggered: viewModel.retry()
            }

            LocationsMessage {
                objectName: "dedicatedIpInfo"
                icon: "vpn_lock"
                title: "What is a Dedicated IP?"
                message: "A dedicated IP is a private, unique IP address reserved exclusively for you. It ensures maximum privacy, faster speeds, uninterrupted connection, and seamless access to sensitive networks without sharing with other users.\n\nTo purchase a dedicated IP, you need to contact us and fill out the form. Our team will reach out to you promptly."
                actionText: "Contact Us"
                actionName: "contactUsButton"
                onActionTriggered: viewModel.openContactPage()
            }

            Label {
                objectName: "noLocationsLabel"
                text: "No locations found."
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Material.hintTextColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "locationsList"
                clip: true
                spacing: 4
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: viewModel.locations
                Accessible.role: Accessible.List
                Accessible.name: "Locations"
                ScrollBar.vertical: ScrollBar { objectName: "locationsScrollBar" }
                delegate: LocationRow { panelModel: viewModel }
            }
        }
    }
}
