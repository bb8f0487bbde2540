import QtQuick
import Tindrel.Shell

// The reader's paste repair form as an in-window sheet card, shown while the pane holds a repair
// (the library's row menu opens it); the window lays it over both columns.
LSSheet {
    id: card

    // None where the window has no reader.
    property ReaderPaneModel pane: null

    objectName: "pasteRepairSheet"
    visible: card.pane !== null && card.pane.pasteRepair !== null
    title: "粘贴补全文章内容"
    onDismissed: card.pane.closePasteRepair()

    PasteRepairSheet {
        width: parent.width
        repair: card.pane !== null ? card.pane.pasteRepair : null
    }
}
