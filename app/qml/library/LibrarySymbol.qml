import QtQuick
import Tindrel.Shell

// A named symbol of the library's views drawn as a glyph of our own choosing: the views name
// symbols as the platform's symbol set does, and this maps each to a character.
Text {
    id: symbol

    property string name
    property real size: 12

    readonly property var glyphs: ({
        "book": "▤", "books.vertical": "▥", "square.and.arrow.down": "⤓", "tray": "▭",
        "magnifyingglass": "⌕", "xmark.circle": "⊗", "xmark": "✕", "trash": "⌫",
        "checkmark.circle.fill": "✔", "checkmark.square.fill": "☑", "square": "☐",
        "exclamationmark.triangle.fill": "⚠", "exclamationmark.triangle": "⚠",
        "exclamationmark.circle.fill": "❗", "arrow.uturn.backward": "↶",
        "arrow.up.arrow.down": "⇅", "doc.text": "▤", "person.2.fill": "⚇",
        "chart.bar.xaxis": "▁▃▅", "checkmark": "✓", "plus": "+"
    })

    text: symbol.glyphs[symbol.name] ?? "•"
    textFormat: Text.PlainText
    font.family: Tokens.familyFor(symbol.text)
    font.pixelSize: symbol.size
    Accessible.ignored: true
}
