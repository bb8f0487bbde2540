import QtQuick

// A menu's title or entry as the menus show it: the letter after "&" (the one Alt, or the key
// alone in an open menu, reaches it by) underlined; `plain` is the text a screen reader speaks.
Text {
    id: label

    property string mnemonicText

    readonly property int mark: label.mnemonicText.indexOf("&")
    readonly property bool marked: label.mark >= 0 && label.mark + 1 < label.mnemonicText.length
    // "帮助(&H)" is "帮助" to a screen reader, which names the Alt key itself.
    readonly property string plain: label.mnemonicText.replace(/\(&.\)/, "").replace("&", "")

    function escaped(text: string): string {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    text: label.marked
          ? label.escaped(label.mnemonicText.slice(0, label.mark)) + "<u>"
            + label.escaped(label.mnemonicText.charAt(label.mark + 1)) + "</u>"
            + label.escaped(label.mnemonicText.slice(label.mark + 2))
          : label.escaped(label.mnemonicText)
    textFormat: Text.StyledText
}
