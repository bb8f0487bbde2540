import QtQuick
import QtQuick.Shapes

// The inbox tray drawn as a line figure: an open box whose front dips where letters go in, its
// back edges rising behind. A character has no such shape, only a plain rectangle.
Item {
    id: tray

    property real size: 28
    property color color: "black"

    implicitWidth: tray.size
    implicitHeight: tray.size * 0.8
    Accessible.ignored: true

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            id: path
            readonly property real w: tray.width
            readonly property real h: tray.height
            readonly property real line: Math.max(1.5, tray.size / 14)
            strokeColor: tray.color
            strokeWidth: path.line
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            // The front and floor, with the dip in the middle of the front's top edge.
            startX: path.line / 2; startY: path.h * 0.45
            PathLine { x: path.w * 0.32; y: path.h * 0.45 }
            PathLine { x: path.w * 0.38; y: path.h * 0.62 }
            PathLine { x: path.w * 0.62; y: path.h * 0.62 }
            PathLine { x: path.w * 0.68; y: path.h * 0.45 }
            PathLine { x: path.w - path.line / 2; y: path.h * 0.45 }
            PathLine { x: path.w - path.line / 2; y: path.h - path.line / 2 }
            PathLine { x: path.line / 2; y: path.h - path.line / 2 }
            PathLine { x: path.line / 2; y: path.h * 0.45 }
            // The back: from the front's corners up to the rim behind.
            PathLine { x: path.w * 0.16; y: path.line / 2 }
            PathLine { x: path.w * 0.84; y: path.line / 2 }
            PathLine { x: path.w - path.line / 2; y: path.h * 0.45 }
        }
    }
}
