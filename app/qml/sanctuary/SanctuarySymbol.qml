import QtQuick
import Tindrel.Shell

// A named symbol of the sanctuary's views drawn as a glyph of our own choosing: plain symbols
// that the ordinary text fonts carry, since no emoji font can be counted on.
Text {
    id: symbol

    property string name
    property real size: 12

    readonly property var glyphs: ({
        "hourglass": "⌛", "pawprint.fill": "✿", "leaf": "❦", "checkmark.seal.fill": "✔",
        "arrow.right": "→", "sidebar.left": "☰", "house": "⌂", "book.closed": "❐",
        "book.closed.fill": "❏", "moon.zzz": "☾", "sparkles": "✦", "chevron.left": "‹"
    })

    text: symbol.glyphs[symbol.name] ?? "•"
    textFormat: Text.PlainText
    font.family: Tokens.familyFor(symbol.text)
    font.pixelSize: symbol.size
    Accessible.ignored: true
}
