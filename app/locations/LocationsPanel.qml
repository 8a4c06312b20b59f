import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// The locations panel of the Home page: header, tabs, fastest card, search and the list area.
// The main window binds pageActive to "the Home page is the one shown".
Pane {
    id: panel
    objectName: "locationsPanel"
    padding: 12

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
        border.color: focused ? AppTheme.primaryText : (highlighted ? AppTheme.primary : AppTheme.outline)
    }
    component ChipLabel: Label {
        property bool highlighted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.weight: Font.Bold
        color: highlighted ? AppTheme.onPrimary : AppTheme.textPrimary
        Accessible.ignored: true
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

            IconButton {
                id: refreshButton
                objectName: "refreshLocationsButton"
                enabled: !viewModel.refreshing
                iconName: viewModel.refreshing ? "" : "refresh"
                iconColor: AppTheme.textPrimary
                actionName: "Refresh locations"
                Accessible.description: viewModel.refreshing ? "Refreshing" : ""
                onClicked: viewModel.refresh()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    padding: 0
                    running: viewModel.refreshing
                    visible: running
                    Accessible.ignored: true
                }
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
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Sort A-Z"
                Accessible.checked: viewModel.sortByName
                Accessible.onPressAction: sortChip.toggleSort()
                Accessible.onToggleAction: sortChip.toggleSort()
                background: ChipBackground { highlighted: sortChip.checked; focused: sortChip.visualFocus }
                contentItem: ChipLabel { text: sortChip.text; highlighted: sortChip.checked }
                onClicked: toggleSort()
                // The view-model holds the order; the chip shows it again after a click.
                function toggleSort() {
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
            // All four chips fit side by side at the fixed window width; narrower, the row
            // scrolls and a chosen chip scrolls into view.
            spacing: 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: viewModel.tabTitles
            Accessible.role: Accessible.PageTabList
            Accessible.name: "Location lists"
            delegate: TabButton {
                id: tabChip
                required property int index
                required property string modelData
                readonly property bool current: index === viewModel.tabIndex
                objectName: "locationTab_" + index
                width: implicitWidth
                height: 34
                leftPadding: 8
                rightPadding: 8
                text: modelData
                checked: current
                focusPolicy: Qt.StrongFocus
                Accessible.name: modelData
                Accessible.checked: current
                Accessible.selected: current
                Accessible.onPressAction: tabChip.choose()
                background: ChipBackground { highlighted: tabChip.current; focused: tabChip.visualFocus }
                contentItem: ChipLabel { text: tabChip.text; highlighted: tabChip.current }
                onClicked: choose()
                function choose() {
                    viewModel.tabIndex = index
                    checked = Qt.binding(() => tabChip.current)
                    tabs.positionViewAtIndex(index, ListView.Contain)
                }
            }
        }

        Button {
            id: fastestCard
            objectName: "fastestLocationCard"
            Layout.fillWidth: true
            visible: viewModel.fastestCardShown
            padding: 12
            topInset: 0
            bottomInset: 0
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Fastest Location"
            Accessible.description: "Optimal server connection"
            Accessible.selected: viewModel.fastestSelected
            Accessible.onPressAction: viewModel.pickFastest()
            background: Rectangle {
                radius: 12
                color: fastestCard.hovered ? Qt.darker(AppTheme.primaryTint, AppTheme.dark ? 0.9 : 1.03) : AppTheme.primaryTint
                border.width: fastestCard.visualFocus ? 2 : 1
                border.color: fastestCard.visualFocus ? AppTheme.primaryText : AppTheme.outlineVariant
            }
            contentItem: RowLayout {
                spacing: 12
                MaterialIcon {
                    name: "bolt"
                    size: 26
                    color: AppTheme.primaryText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: "Fastest Location"
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                        Accessible.ignored: true
                    }
                    Label {
                        text: "Optimal server connection"
                        font.pixelSize: 12
                        color: AppTheme.textSecondary
                        Accessible.ignored: true
                    }
                }
                MaterialIcon {
                    name: "chevron_right"
                    size: 22
                    color: AppTheme.textSecondary
                }
            }
            onClicked: viewModel.pickFastest()
        }

        AppTextField {
            id: search
            objectName: "locationSearchField"
            label: "Search locations..."
            leadingIcon: "search"
            topPadding: 11
            bottomPadding: 11
            Accessible.name: "Search locations"
            onTextEdited: viewModel.searchText = text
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
                color: AppTheme.textSecondary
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
