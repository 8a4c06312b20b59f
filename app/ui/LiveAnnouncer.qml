import QtQuick
import Zembrel.App

// Speaks a change without moving the focus. Qt 6.4 offers no announcement call, so this is a
// live alert whose accessible name is the latest message: a screen reader reads an alert's new
// name as it changes. announce() with the same text again still speaks, so a second identical
// failure is heard too. It draws nothing.
Item {
    id: announcer
    property string message
    width: 1
    height: 1

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    function announce(text) {
        // The name must change to be heard: an identical message is cleared first.
        if (text === message)
            message = ""
        message = text
    }
}
