import QtQuick
import QtQuick.Shapes

// A darkening of the edges laid over the reading column: clear within 140 points of the centre,
// black at 22 % from 420 points out, whatever the size. Never takes clicks.
Shape {
    id: vignette

    enabled: false
    Accessible.ignored: true

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: vignette.width / 2
            centerY: vignette.height / 2
            focalX: vignette.width / 2
            focalY: vignette.height / 2
            centerRadius: 420
            focalRadius: 0
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 140 / 420; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.22) }
        }
        startX: 0; startY: 0
        PathLine { x: vignette.width; y: 0 }
        PathLine { x: vignette.width; y: vignette.height }
        PathLine { x: 0; y: vignette.height }
        PathLine { x: 0; y: 0 }
    }
}
