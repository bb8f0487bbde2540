import QtQuick
import Tindrel.Shell

// A named symbol of the notes views drawn as a glyph of our own choosing.
Text {
    id: symbol

    property string name
    property real size: 12

    readonly property var glyphs: ({
        "highlighter": "✎", "text.viewfinder": "↩", "checkmark.circle.fill": "✔",
        "magnifyingglass": "⌕", "xmark.circle": "⊗", "square.and.arrow.up": "⇪",
        "globe": "◍", "chevron.up": "⌃", "chevron.down": "⌄", "exclamationmark.triangle.fill": "⚠"
    })

    text: symbol.glyphs[symbol.name] ?? "•"
    textFormat: Text.PlainText
    font.family: Tokens.familyFor(symbol.text)
    font.pixelSize: symbol.size
    Accessible.ignored: true
}
