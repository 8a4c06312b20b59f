import QtQuick

// The entrance of a page's blocks: the block rises 24 px and fades in once `entered` turns
// true, over `duration` ms (later blocks take longer, so they arrive one after the other).
// Used as the block's transform: `transform: SlideIn { block: card; entered: page.entered }`.
Translate {
    id: slide
    required property Item block
    property bool entered: false
    property int duration: 500
    property real progress: entered ? 1 : 0
    Behavior on progress { NumberAnimation { duration: slide.duration; easing.type: Easing.OutCubic } }

    y: (1 - progress) * 24
    readonly property Binding fade: Binding {
        target: slide.block
        property: "opacity"
        value: slide.progress
    }
}
