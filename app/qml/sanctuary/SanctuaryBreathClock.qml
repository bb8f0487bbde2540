import QtQuick
import Tindrel.Shell

// The slow pulse of a sanctuary page: flips `inhaled` every period while the page is shown and
// motion is allowed; never starts under reduce motion. `swell` follows it, eased over the period
// in steps of about half a pixel of the pulsing shapes, so all of them redraw on the same frames.
Timer {
    id: clock

    property bool inhaled: false
    property bool active: true
    readonly property real swell: stepper.value

    readonly property SanctuarySwell stepper: SanctuarySwell {
        up: clock.inhaled
        animated: !Tokens.reduceMotion
        duration: clock.interval
        steps: 30
    }

    interval: 3200
    repeat: true
    triggeredOnStart: true
    running: clock.active && !Tokens.reduceMotion
    onTriggered: clock.inhaled = !clock.inhaled
}
