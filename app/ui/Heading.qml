import QtQuick
import Zembrel.App

// A title that screen readers meet as a heading, named by its text (a title drawn on two lines
// is read as one). A Text, not a Label: Qt 6.4's controls report their own fixed role and ignore
// the one given in QML.
Text {
    color: AppTheme.textPrimary
    font.family: AppTheme.fontFamily
    Accessible.role: Accessible.Heading
    Accessible.name: text.replace(/\n/g, " ")
}
