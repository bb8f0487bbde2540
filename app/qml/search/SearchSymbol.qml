import QtQuick
import Tindrel.Shell

// A named symbol of the search and export views drawn as a glyph: the views name symbols as the
// platform's symbol set does, and this maps each to a character.
Text {
    id: symbol

    property string name
    property real size: 12

    readonly property var glyphs: ({
        "magnifyingglass": "⌕", "exclamationmark.triangle.fill": "⚠", "checkmark.circle.fill": "✔",
        "square.and.arrow.up": "⇪", "book.closed": "▥", "doc.text": "▤", "gearshape": "⚙"
    })

    text: symbol.glyphs[symbol.name] ?? "•"
    textFormat: Text.PlainText
    font.family: Tokens.familyFor(symbol.text)
    font.pixelSize: symbol.size
    Accessible.ignored: true
}
