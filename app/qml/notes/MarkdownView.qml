pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// Markdown drawn as wrapping native text, one item per block, with the caller's typography.
// Links open only over http and https; nothing is fetched.
Column {
    id: view

    required property string text
    required property real bodySize
    required property real lineSpacing
    required property real blockSpacing
    required property real headingTopPadding
    required property real headingBottomPadding
    required property real listItemSpacing
    // The reader can select and copy the text (drawn as read-only text edits).
    property bool selectable: false
    // An exported note: its front matter shows as the lines it is.
    property bool frontMatterLines: false

    spacing: view.blockSpacing

    Repeater {
        model: view.frontMatterLines ? MarkdownRenderer.noteBlocks(view.text) : MarkdownRenderer.blocks(view.text)

        delegate: MarkdownBlockItem {
            width: view.width
            bodySize: view.bodySize
            lineSpacing: view.lineSpacing
            headingTopPadding: view.headingTopPadding
            headingBottomPadding: view.headingBottomPadding
            listItemSpacing: view.listItemSpacing
            selectable: view.selectable
        }
    }
}
