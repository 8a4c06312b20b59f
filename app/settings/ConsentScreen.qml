import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// Asks once for consent to the usage terms; "Continue" is enabled only once the user agrees.
Page {
    id: screen
    objectName: "consentScreen"
    background: Rectangle { color: AppTheme.pageBackground }

    ConsentViewModel { id: viewModel }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(620, parent.width - 64)
        height: Math.min(implicitHeight, parent.height - 48)
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
            radius: 32
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
            MaterialIcon {
                anchors.centerIn: parent
                name: "shield"
                size: 34
                color: AppTheme.primary
            }
        }
        Heading {
            Layout.alignment: Qt.AlignHCenter
            text: "User Consent"
            font.pixelSize: 26
            font.weight: Font.ExtraBold
            color: AppTheme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            text: "Please read and accept our User Consent Policy to continue."
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: AppTheme.textSecondary
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 330
            Layout.topMargin: 6
            radius: 16
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline

            ScrollView {
                id: termsScroll
                objectName: "consentTerms"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                contentWidth: availableWidth
                // Always shown: the list goes on below the card's edge.
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                Accessible.name: "User Consent Policy"

                Column {
                    width: termsScroll.availableWidth
                    padding: 16
                    spacing: 10
                    Repeater {
                        model: viewModel.terms
                        delegate: RowLayout {
                            required property string modelData
                            width: termsScroll.availableWidth - 32
                            spacing: 10
                            Label {
                                Layout.alignment: Qt.AlignTop
                                text: "•"
                                font.pixelSize: 15
                                color: AppTheme.primary
                                Accessible.ignored: true
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                wrapMode: Text.Wrap
                                font.pixelSize: 14
                                lineHeight: 1.15
                                color: AppTheme.textPrimary
                                Accessible.role: Accessible.ListItem
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
        }

        CheckBox {
            id: agree
            objectName: "consentAgree"
            Layout.fillWidth: true
            checked: viewModel.agreed
            onToggled: viewModel.agreed = checked
            focus: true
            Accessible.name: text
            text: "I agree to the User Consent Policy and acknowledge that I have read and understood it."
            contentItem: Label {
                leftPadding: agree.indicator.width + agree.spacing
                text: agree.text
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppTheme.textPrimary
                verticalAlignment: Text.AlignVCenter
            }
            Keys.onReturnPressed: viewModel.acceptConsent()
            Keys.onEnterPressed: viewModel.acceptConsent()
        }

        PrimaryButton {
            objectName: "consentContinue"
            text: "Continue"
            enabled: viewModel.agreed
            onClicked: viewModel.acceptConsent()
        }
    }
}
