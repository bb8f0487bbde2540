import QtQuick
import QtQuick.Templates as T
import Tindrel.Shell

// Where the keyboard is, as desktop toolkits show it: a ring around the control that Tab, Backtab
// or a shortcut gave the focus (a click never shows it), over everything in its window, popups
// included. A control may ring another item of its own (`focusRingItem`: a list its open row).
Item {
    id: ring

    readonly property var focused: ring.Window.activeFocusItem
    // A text field tells the reason of its focus rather than a visual focus of its own.
    readonly property bool byKeyboard: ring.focused !== null
        && (ring.focused.visualFocus === true
            || (ring.focused.visualFocus === undefined
                && [Qt.TabFocusReason, Qt.BacktabFocusReason, Qt.ShortcutFocusReason].includes(ring.focused.focusReason)))
    readonly property var target: ring.byKeyboard ? (ring.focused.focusRingItem ?? ring.focused) : null

    // Inside a popup the ring is drawn with the popup, above the window's other popups.
    parent: ring.ringParent()
    anchors.fill: parent
    z: 100000
    visible: ring.target !== null && ring.target.visible

    function ringParent(): Item {
        if (ring.target !== null && ring.inPopup(ring.target))
            return T.Overlay.overlay
        return ring.Window.contentItem
    }

    function inPopup(item: Item): bool {
        for (let up = item; up !== null; up = up.parent) {
            if (up === T.Overlay.overlay)
                return true
        }
        return false
    }

    function place() {
        if (ring.target === null || ring.parent === null)
            return
        const r = ring.mapFromItem(ring.target, 0, 0, ring.target.width, ring.target.height)
        frame.x = r.x - 2
        frame.y = r.y - 2
        frame.width = r.width + 4
        frame.height = r.height + 4
    }

    onTargetChanged: ring.place()
    onParentChanged: ring.place()

    // The focused control moves with what holds it (a list scrolls, a drawer slides): the ring
    // follows on each frame the window draws, and draws none of its own.
    Connections {
        target: ring.Window.window
        enabled: ring.target !== null
        function onAfterAnimating() { ring.place() }
    }

    Rectangle {
        id: frame
        objectName: "keyboardFocusRing"
        color: "transparent"
        radius: 6
        border.width: 2
        border.color: Tokens.lsAccent
    }
}
