import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zembrel.App

// "Contact Us": who to talk to on the left, the message form on the right. The form's text
// lives outside the screen, so what was typed and not sent is there again next time.
Page {
    id: screen
    objectName: "feedbackScreen"
    // A page is heard as a tab of the window: it carries the screen's name.
    title: "Contact Us"
    Accessible.name: title
    background: Rectangle { color: AppTheme.pageBackground }

    FeedbackViewModel { id: feedback }

    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: screen.StackView.status === StackView.Active
        onActivated: feedback.close()
    }

    RowLayout {
        anchors.centerIn: parent
        width: Math.min(1000, parent.width) - 64
        spacing: 28

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            spacing: 14

            IconButton {
                objectName: "feedbackBack"
                Layout.leftMargin: -8
                iconName: "arrow_back"
                actionName: "Back"
                onClicked: feedback.close()
            }
            Heading {
                text: "Contact Us"
                font.pixelSize: 30
                font.weight: Font.ExtraBold
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: talk.implicitHeight + 36
                radius: 16
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outline
                RowLayout {
                    id: talk
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 14
                    IconBadge {
                        Layout.alignment: Qt.AlignTop
                        diameter: 44
                        iconSize: 24
                        iconName: "support_agent"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Heading {
                            text: "Talk to support"
                            font.pixelSize: 16
                            font.weight: Font.Bold
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Send your issue, question, or feedback."
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }
            Note { text: "Need immediate help? Our support team is available 24/7." }
            Note { text: "We typically respond to all inquiries within 24 hours." }
        }

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            implicitHeight: form.implicitHeight + 56
            radius: 20
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: 28
                spacing: 8

                Heading {
                    text: "Send us a message"
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
                Label {
                    Layout.fillWidth: true
                    text: "Please include enough detail so we can help you faster."
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppTheme.textSecondary
                }
                FieldLabel { text: "Email" }
                AppTextField {
                    objectName: "feedbackEmail"
                    label: "Email"
                    placeholderText: "you@example.com"
                    text: feedback.email
                    onTextEdited: feedback.email = text
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    focus: true
                    onAccepted: feedback.submit()
                }
                FieldLabel { text: "Subject" }
                AppTextField {
                    objectName: "feedbackSubject"
                    label: "Subject"
                    placeholderText: "How can we help?"
                    text: feedback.subject
                    onTextEdited: feedback.subject = text
                    onAccepted: feedback.submit()
                }
                FieldLabel { text: "Message" }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 5 * messageField.font.pixelSize * 1.45 + messageField.topPadding
                                            + messageField.bottomPadding
                    ScrollBar.vertical: ScrollBar { Accessible.name: "Scroll the message" }
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    TextArea {
                        id: messageField
                        objectName: "feedbackMessage"
                        placeholderText: "Describe your issue or feedback..."
                        text: feedback.message
                        onTextChanged: if (text !== feedback.message) feedback.message = text
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 15
                        color: AppTheme.textPrimary
                        placeholderTextColor: AppTheme.textSecondary
                        topPadding: 12
                        bottomPadding: 12
                        leftPadding: 16
                        rightPadding: 16
                        selectByMouse: true
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: submitButton
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Message"
                        Accessible.multiLine: true
                        background: Rectangle {
                            radius: 12
                            color: AppTheme.surfaceVariant
                            border.width: messageField.activeFocus ? 2 : 1
                            border.color: messageField.activeFocus ? AppTheme.primary : AppTheme.outline
                        }
                    }
                }
                PrimaryButton {
                    id: submitButton
                    objectName: "feedbackSubmit"
                    Layout.topMargin: 10
                    text: "Submit Message"
                    iconName: "arrow_forward"
                    busy: feedback.sending
                    enabled: !feedback.sending
                    onClicked: feedback.submit()
                }
            }
        }
    }

    // A note after a bullet; a second line starts under the text, not under the bullet.
    component Note: RowLayout {
        property string text
        Layout.fillWidth: true
        spacing: 6
        Label {
            Layout.alignment: Qt.AlignTop
            text: "•"
            font.pixelSize: 14
            color: AppTheme.textSecondary
            Accessible.ignored: true
        }
        Label {
            Layout.fillWidth: true
            text: parent.text
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppTheme.textSecondary
        }
    }

    component FieldLabel: Label {
        Layout.topMargin: 6
        font.pixelSize: 13
        font.weight: Font.Bold
        color: AppTheme.textPrimary
        Accessible.ignored: true
    }
}
