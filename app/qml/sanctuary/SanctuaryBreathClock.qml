import QtQuick
import Tindrel.Shell

// The slow pulse of a sanctuary page: flips `inhaled` every period while the page is shown and
// motion is allowed; never starts under reduce motion.
Timer {
    id: clock

    property bool inhaled: false
    property bool active: true

    interval: 3200
    repeat: true
    triggeredOnStart: true
    running: clock.active && !Tokens.reduceMotion
    onTriggered: clock.inhaled = !clock.inhaled
}
