import QtQuick
import Tindrel.Shell

// One rich text of the Markdown view: plain drawn text, or, for callers whose reader may select
// and copy it, a read-only text edit with the same look. Only the one in use holds the text.
Item {
    id: rich

    required property string richText
    property bool selectable: false
    property real pixelSize: 13
    property int weight: Font.Normal
    property color textColor: Tokens.lsTextPrimary
    property real lineHeight: 0   // fixed line height in pixels; 0: the font's own

    // Rich text takes its link colour from a style sheet, not from linkColor.
    readonly property string linkStyle: "<style>a { color: " + Tokens.lsAccentLink + "; }</style>"

    implicitHeight: rich.selectable ? edit.implicitHeight : label.implicitHeight
    // Neither a plain text nor a read-only edit is read out by its text: a screen reader reads the
    // block as one text.
    Accessible.role: Accessible.StaticText
    Accessible.name: MarkdownRenderer.plainText(rich.richText)

    Text {
        id: label
        visible: !rich.selectable
        width: rich.width
        text: rich.selectable ? "" : rich.linkStyle + rich.richText
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: rich.pixelSize
        font.weight: rich.weight
        lineHeightMode: rich.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
        lineHeight: rich.lineHeight > 0 ? rich.lineHeight : 1
        color: rich.textColor
        onLinkActivated: link => MarkdownRenderer.openLink(link)
    }

    TextEdit {
        id: edit
        visible: rich.selectable
        width: rich.width
        readOnly: true
        selectByMouse: true
        text: !rich.selectable ? "" : rich.lineHeight > 0
              ? rich.linkStyle + "<div style=\"line-height: " + rich.lineHeight + "px\">" + rich.richText + "</div>"
              : rich.linkStyle + rich.richText
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: rich.pixelSize
        font.weight: rich.weight
        color: rich.textColor
        selectionColor: Tokens.lsAccentSubtle
        selectedTextColor: Tokens.lsTextPrimary
        onLinkActivated: link => MarkdownRenderer.openLink(link)
    }
}
