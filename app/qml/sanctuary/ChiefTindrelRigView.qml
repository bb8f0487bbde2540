pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// The chief mascot moving by itself: its presence model ticks the pose, and the window's frames
// recompute the layer transforms only while a pose moves; at rest it breathes (1.5 % over 2 s),
// unless motion is reduced, which freezes it in the plain figure.
Item {
    id: view

    required property var presence   // TindrelPresenceModel
    property string accessibleName: "首席栖铃"

    readonly property bool breathingActive: view.presence !== null && view.presence.breathing && !Tokens.reduceMotion
    property bool inhaled: false
    // A hidden or minimised figure keeps nothing ticking.
    readonly property bool onScreen: view.visible && view.Window.visibility !== Window.Minimized

    Binding {
        target: view.presence
        property: "reduceMotion"
        value: Tokens.reduceMotion
        when: view.presence !== null
    }

    TindrelLayerRig {
        id: rig
        anchors.fill: parent
        layers: view.presence ? view.presence.layers : []
        rotations: view.presence ? view.presence.layerRotations : [0, 0, 0, 0, 0]
        opacities: view.presence ? view.presence.layerOpacities : [1, 1, 1, 1, 0]
        rigOffsetX: view.presence ? view.presence.rigOffsetX : 0
        rigOffsetY: view.presence ? view.presence.rigOffsetY : 0
        rigRotation: view.presence ? view.presence.rigRotation : 0
        rigScaleY: view.presence ? view.presence.rigScaleY : 1
        emoji: "🌙"
        accessibleName: view.accessibleName
        // Its edge moves 3 px per breath: in half-pixel steps.
        readonly property SanctuarySwell swell: SanctuarySwell {
            up: view.breathingActive && view.inhaled
            animated: !Tokens.reduceMotion
            duration: view.breathingActive ? 2000 : 300
            steps: 6
        }
        scale: 1 + 0.015 * swell.value
    }

    FrameAnimation {
        objectName: "rigFrames"
        running: view.presence !== null && view.presence.moving && view.onScreen
        onTriggered: view.presence.frame()
    }

    // Swaps between breathing in and out each time the scale settles.
    Timer {
        objectName: "rigBreathClock"
        interval: 2000
        repeat: true
        running: view.breathingActive && view.onScreen
        triggeredOnStart: true
        onTriggered: view.inhaled = !view.inhaled
        onRunningChanged: if (!running) view.inhaled = false
    }
}
