import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// Asks once for consent to the usage terms; "Continue" is enabled only once the user agrees.
Page {
    id: screen
    objectName: "consentScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "User Consent"
    Accessible.name: title
    background: Rectangle { color: AppTheme.pageBackground }

    ConsentViewModel { id: viewModel }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(620, parent.width - 64)
        height: Math.min(implicitHeight, parent.height - 48)
        spacing: 12

        IconBadge {
            Layout.alignment: Qt.AlignHCenter
            diameter: 64
            iconSize: 34
            iconName: "shield"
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
            Layout.preferredHeight: terms.implicitHeight + 8
            Layout.topMargin: 6
            radius: 16
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline

            BulletList {
                id: terms
                objectName: "consentTerms"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                anchors.leftMargin: 16
                height: Math.min(implicitHeight, parent.height - 8)
                maximumHeight: 330
                fontSize: 14
                statements: viewModel.terms
                listName: "User Consent Policy"
            }
        }

        AppCheckBox {
            id: agree
            objectName: "consentAgree"
            Layout.fillWidth: true
            checked: viewModel.agreed
            onToggled: viewModel.agreed = checked
            focus: true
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
