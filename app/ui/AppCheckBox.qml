import QtQuick
import QtQuick.Controls
import Zembrel.App

// A check box whose every way of ticking it ends in `toggled()`, the one signal the screen's
// view-model listens to: a click, Space, and assistive technology's "Toggle" and "Press" (which
// in Qt 6.4 would otherwise set `checked` behind the view-model's back, or only click). Bind
// `checked` to the view-model and write it back in onToggled.
CheckBox {
    id: box
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    Accessible.onToggleAction: box.activate()
    Accessible.onPressAction: box.activate()

    // Exactly what a click does: flip, then tell.
    function activate() {
        if (!box.enabled)
            return
        box.toggle()
        box.toggled()
        box.clicked()
    }

    FocusRing {
        shown: box.visualFocus
        cornerRadius: 8
    }
}
