pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// A stored answer's Markdown blocks. Each block's text is escaped styled text made by the model
// (bold, italic, struck, http and https links only); a link is handed to `linkActivated`.
ColumnLayout {
    id: blocks

    required property var model        // [{kind, level, styled}]
    property real bodySize: 18
    property real lineSpacing: 13
    readonly property int lineHeightPercent: Math.round(100 + blocks.lineSpacing / (blocks.bodySize * 1.2) * 100)
    signal linkActivated(string url)

    spacing: 18

    Repeater {
        model: blocks.model
        Item {
            id: block
            required property var modelData
            readonly property string kind: block.modelData.kind
            Layout.fillWidth: true
            Layout.topMargin: block.kind === "heading" ? 4 : 0
            implicitHeight: block.kind === "rule" ? 1 : body.implicitHeight + (block.kind === "code" ? 16 : 0)

            Rectangle {
                visible: block.kind === "rule"
                anchors.fill: parent
                color: Tokens.lsBorderSubtle
            }
            Rectangle {
                visible: block.kind === "code"
                anchors.fill: parent
                radius: 6
                color: Tokens.lsBgOverlay
            }
            Rectangle {
                visible: block.kind === "quote"
                width: 2.5
                height: parent.height
                color: Tokens.lsBorderDefault
            }
            TextEdit {
                id: body
                visible: block.kind !== "rule"
                x: block.kind === "quote" ? 12 : (block.kind === "code" ? 8 : 0)
                y: block.kind === "code" ? 8 : 0
                width: parent.width - x * (block.kind === "code" ? 2 : 1)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: block.kind === "code" ? TextEdit.PlainText : TextEdit.RichText
                // The styled text is escaped by the model; only its own few tags are markup.
                text: block.kind === "code" ? block.modelData.styled
                      : "<style>a { color: " + Tokens.lsAccentLink + "; }</style><div style=\"line-height:"
                        + blocks.lineHeightPercent + "%\">" + block.modelData.styled + "</div>"
                color: block.kind === "quote" ? Tokens.lsTextSecondary : Tokens.lsTextPrimary
                selectionColor: Tokens.lsAccentSubtle
                selectedTextColor: Tokens.lsTextPrimary
                font.family: block.kind === "code" ? "monospace" : Tokens.fontFamily
                font.pixelSize: block.kind === "heading" ? blocks.bodySize + Math.max(0, 4 - block.modelData.level) * 2
                                : (block.kind === "code" ? blocks.bodySize - 3 : blocks.bodySize)
                font.weight: block.kind === "heading" ? Font.DemiBold : Font.Normal
                onLinkActivated: link => blocks.linkActivated(link)
            }
        }
    }
}
