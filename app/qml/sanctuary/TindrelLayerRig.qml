pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// The mascot from its five stacked layers (tail at the back, eyelids in front), each turned and
// faded about its own pivot, the whole figure moved, tilted and squashed about its centre. With
// incomplete layers: the single picture, else the emoji. Takes no pointer hits.
Item {
    id: rig

    property var layers: []          // [{url, anchorX, anchorY}] in drawing order
    property var rotations: [0, 0, 0, 0, 0]
    property var opacities: [1, 1, 1, 1, 0]
    property real rigOffsetX: 0
    property real rigOffsetY: 0
    property real rigRotation: 0
    property real rigScaleY: 1
    property string fallbackArt
    property string emoji
    property string accessibleName

    readonly property bool layered: rig.layers.length === 5
    readonly property real side: Math.min(rig.width, rig.height)

    Accessible.role: Accessible.Graphic
    Accessible.name: rig.accessibleName

    Item {
        id: stack
        objectName: "rigStack"
        // Drawn once into a texture, so a breath only scales one picture instead of five.
        layer.enabled: true
        layer.smooth: true
        visible: rig.layered
        width: rig.side
        height: rig.side
        anchors.centerIn: parent
        transform: [
            Scale {
                origin.x: stack.width / 2
                origin.y: stack.height / 2
                yScale: rig.rigScaleY
            },
            Rotation {
                origin.x: stack.width / 2
                origin.y: stack.height / 2
                angle: rig.rigRotation
            },
            Translate {
                x: rig.rigOffsetX
                y: rig.rigOffsetY
            }
        ]

        Repeater {
            model: rig.layered ? rig.layers : []
            Image {
                id: slice
                required property var modelData
                required property int index
                anchors.fill: parent
                source: slice.modelData.url
                sourceSize.width: stack.width
                sourceSize.height: stack.height
                fillMode: Image.PreserveAspectFit
                smooth: true
                opacity: rig.opacities[slice.index] ?? 1
                Accessible.ignored: true
                transform: Rotation {
                    origin.x: slice.modelData.anchorX * stack.width
                    origin.y: slice.modelData.anchorY * stack.height
                    angle: rig.rotations[slice.index] ?? 0
                }
            }
        }
    }

    Image {
        objectName: "rigPicture"
        visible: !rig.layered && rig.fallbackArt.length > 0
        anchors.fill: parent
        source: visible ? rig.fallbackArt : ""
        sourceSize.width: rig.side
                sourceSize.height: rig.side
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }

    Text {
        objectName: "rigEmoji"
        visible: !rig.layered && rig.fallbackArt.length === 0
        anchors.fill: parent
        text: rig.emoji
        textFormat: Text.PlainText
        font.family: Tokens.familyFor(text)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 128
        fontSizeMode: Text.Fit
        minimumPixelSize: 12
        Accessible.ignored: true
    }
}
