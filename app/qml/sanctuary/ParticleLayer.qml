pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// Seven soft green motes around the creature disc, each rising 12 points and sinking back at its
// own pace after its own delay; none at all under reduce motion.
Item {
    id: particles

    property real diameter: 220
    property bool shown: false

    readonly property var motes: [
        [0.32, 0.30, 5, 1.4, 6.0], [0.62, 0.22, 4, 1.9, 7.0], [0.26, 0.58, 3, 2.3, 5.5],
        [0.70, 0.44, 5, 1.6, 6.5], [0.56, 0.68, 4, 2.6, 7.5], [0.46, 0.18, 3, 2.1, 6.0],
        [0.40, 0.64, 4, 1.7, 6.8]
    ]

    width: particles.diameter
    height: particles.diameter
    opacity: particles.shown ? 1 : 0
    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 700; easing.type: Easing.OutCubic } }

    Repeater {
        model: Tokens.reduceMotion ? [] : particles.motes
        Item {
            id: mote
            required property var modelData
            readonly property real size: mote.modelData[2]
            property real drift: 0
            x: mote.modelData[0] * particles.diameter - mote.size / 2
            y: mote.modelData[1] * particles.diameter - mote.size / 2 - mote.drift
            width: mote.size
            height: mote.size

            Rectangle {
                anchors.centerIn: parent
                width: mote.size * 2.2
                height: width
                radius: width / 2
                color: SanctuaryColors.alpha(SanctuaryColors.sprout, 0.35)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: SanctuaryColors.alpha(SanctuaryColors.sprout, 0.5) }
                    GradientStop { position: 0.5; color: SanctuaryColors.sprout }
                    GradientStop { position: 1.0; color: SanctuaryColors.alpha(SanctuaryColors.sprout, 0.5) }
                }
            }

            // Drifts from the card's first frame (so the early motes are moving when they fade in),
            // but never while the card is hidden.
            SequentialAnimation {
                running: particles.visible && particles.Window.visibility !== Window.Minimized
                PauseAnimation { duration: mote.modelData[3] * 1000 }
                SequentialAnimation {
                    loops: Animation.Infinite
                    NumberAnimation { target: mote; property: "drift"; from: 0; to: 12; duration: mote.modelData[4] * 1000; easing.type: Easing.InOutSine }
                    NumberAnimation { target: mote; property: "drift"; from: 12; to: 0; duration: mote.modelData[4] * 1000; easing.type: Easing.InOutSine }
                }
            }
        }
    }
}
