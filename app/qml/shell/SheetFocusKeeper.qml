import QtQuick
import QtQuick.Templates as T

// Keeps the keyboard in a shown sheet, as a dialog does: Tab past its last control comes round to
// its first (Shift+Tab the other way), and when the sheet goes the focus returns to the control
// that had it before. A click elsewhere (the library beside a reader's sheet) is left alone.
QtObject {
    id: keeper

    required property Item sheet
    property Item focusBefore: null

    readonly property bool shown: keeper.sheet.visible
    onShownChanged: {
        const window = keeper.sheet.Window.window
        if (keeper.shown) {
            keeper.focusBefore = window ? window.activeFocusItem : null
        } else if (keeper.focusBefore !== null && keeper.focusBefore.visible && window
                   && (window.activeFocusItem === null || !window.activeFocusItem.visible
                       || keeper.holds(window.activeFocusItem))) {
            keeper.focusBefore.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    function holds(item: Item): bool {
        for (let up = item; up !== null; up = up.parent) {
            if (up === keeper.sheet)
                return true
        }
        return false
    }

    // In the window's layer of popups: a popup opened from the sheet (a combo box's list, a file
    // dialog, a question) keeps the focus.
    function inPopup(item: Item): bool {
        for (let up = item; up !== null; up = up.parent) {
            if (up instanceof T.Overlay)
                return true
        }
        return false
    }

    // The sheet's first or last control in the Tab order (the order of its items); null when it
    // has none.
    function edge(first: bool): Item {
        let found = null
        const walk = item => {
            if (!item.visible || !item.enabled)
                return false
            if (item !== keeper.sheet && item.activeFocusOnTab) {
                found = item
                if (first)
                    return true
            }
            for (let i = 0; i < item.children.length; ++i) {
                if (walk(item.children[i]))
                    return true
            }
            return false
        }
        walk(keeper.sheet)
        return found
    }

    // Untyped: a control tells its focus reason, a bare item does not.
    function focusReasonOf(item: var): var {
        return item.focusReason
    }

    readonly property Connections follow: Connections {
        target: keeper.sheet.Window.window
        enabled: keeper.shown
        function onActiveFocusItemChanged() {
            const focused = keeper.sheet.Window.activeFocusItem
            if (focused === null || keeper.holds(focused) || keeper.inPopup(focused))
                return
            // Only the keyboard's walk is brought back: a control's reason tells it (an item
            // without one, such as the page, is reached by the keyboard alone while covered).
            const reason = keeper.focusReasonOf(focused)
            if (reason !== undefined && reason !== Qt.TabFocusReason && reason !== Qt.BacktabFocusReason)
                return
            // After the window has finished its own change of focus, which would undo this one.
            const back = reason === Qt.BacktabFocusReason
            // The sheet may have gone meanwhile, and its keeper with it.
            Qt.callLater(() => {
                if (keeper === null || !keeper.shown)
                    return
                // Meanwhile the focus may have come back, or gone to a popup opened from the sheet
                // (a question asked as a dialog closes): it stays there.
                const now = keeper.sheet.Window.activeFocusItem
                if (now !== null && (keeper.holds(now) || keeper.inPopup(now)))
                    return
                const target = keeper.edge(!back)
                if (target !== null)
                    target.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
            })
        }
    }
}
