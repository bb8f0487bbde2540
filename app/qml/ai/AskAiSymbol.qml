import QtQuick
import Tindrel.Shell

// A named symbol of the Ask-AI views drawn as a glyph of our own choosing: the views name symbols
// as the platform's symbol set does, and this maps each to a character.
Text {
    id: symbol

    property string name
    property real size: 11

    readonly property var glyphs: ({
        "text.bubble": "✦", "info.circle": "ⓘ", "ellipsis.circle": "⋯", "square.and.arrow.up": "⇪",
        "trash": "⌫", "stop.fill": "■", "paperplane.fill": "➤", "exclamationmark.triangle.fill": "⚠",
        "exclamationmark.triangle": "⚠", "arrow.down.circle": "⇩", "chart.bar.xaxis": "▁▃▅",
        "arrow.clockwise": "↻", "gearshape": "⚙", "arrow.forward": "→", "arrow.turn.down.right": "↳",
        "star": "☆", "star.fill": "★", "chevron.up": "︿", "chevron.down": "﹀",
        "text.alignleft": "☰", "arrow.triangle.branch": "⎇", "text.magnifyingglass": "⌕",
        "bubble.left.and.bubble.right": "❝", "questionmark.bubble": "？", "exclamationmark.bubble": "！",
        "books.vertical": "▥", "sparkles": "✦", "highlighter": "✎", "note.text": "✍", "xmark": "✕",
        "key": "🔑", "arrow.up.circle": "⇧"
    })

    text: symbol.glyphs[symbol.name] ?? "✦"
    textFormat: Text.PlainText
    font.family: Tokens.familyFor(symbol.text)
    font.pixelSize: symbol.size
    Accessible.ignored: true
}
