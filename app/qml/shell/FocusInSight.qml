import QtQuick

// Scrolls a flickable so that the control the keyboard moves to inside it shows whole: Tab walks
// every control of a long form, and one below the fold took the keys out of sight. Not an item, so
// that a scroll view it sits in keeps its one content item (and the size it takes from it).
QtObject {
    id: keeper

    required property Flickable flickable
    property real margin: 8
    readonly property Item focused: keeper.flickable ? keeper.flickable.Window.activeFocusItem : null

    // The view moved to show the focus.
    signal revealed()

    onFocusedChanged: keeper.reveal()

    function within(item: Item, ancestor: Item): bool {
        for (let up = item; up !== null; up = up.parent) {
            if (up === ancestor)
                return true
        }
        return false
    }

    function reveal() {
        const item = keeper.focused
        const view = keeper.flickable
        if (item === null || view === null || !keeper.within(item, view.contentItem))
            return
        const box = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        let top = view.contentY
        if (box.y + box.height + keeper.margin > top + view.height)
            top = box.y + box.height + keeper.margin - view.height
        if (box.y - keeper.margin < top)
            top = box.y - keeper.margin
        top = Math.max(0, Math.min(top, view.contentHeight - view.height))
        if (Math.abs(top - view.contentY) < 0.5)
            return
        view.contentY = top
        keeper.revealed()
    }
}
