import QtQuick
import Tindrel.Shell

// A small moon for an evolution tier: the disc in the secondary text colour, lit from the left by
// the tier's share in the accent colour; the last tier lights it whole.
Canvas {
    id: glyph

    property real litFraction: 0.12

    Accessible.ignored: true
    onLitFractionChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    Connections {
        target: Tokens
        function onSchemeChanged() { glyph.requestPaint() }
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.beginPath()
        ctx.ellipse(0, 0, width, height)
        ctx.fillStyle = Tokens.lsTextSecondary
        ctx.fill()
        ctx.save()
        ctx.beginPath()
        ctx.ellipse(0, 0, width, height)
        ctx.clip()
        ctx.fillStyle = Tokens.lsAccent
        ctx.fillRect(0, 0, width * Math.max(0, Math.min(1, litFraction)), height)
        ctx.restore()
    }
}
