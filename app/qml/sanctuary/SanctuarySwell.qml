import QtQuick

// A slow swell from 0 to 1 and back, eased in and out over `duration`, moving in `steps` equal
// steps. A timer wakes only when the next step falls due, so the window draws a frame per visible
// step and nothing in between (a running animation would wake it on every frame of the display).
QtObject {
    id: swell

    property bool up: false
    property bool animated: true
    property int duration: 3200
    property int steps: 28
    property real value: 0

    property real from: 0
    property double startedAt: 0
    readonly property Timer timer: Timer { onTriggered: swell.advance() }

    onUpChanged: swell.begin()
    onAnimatedChanged: swell.begin()

    function begin() {
        swell.timer.stop();
        swell.from = swell.value;
        swell.startedAt = Date.now();
        swell.advance();
    }

    // Shows the step reached by now and sleeps until the eased value is half-way to the next one.
    function advance() {
        const goal = swell.up ? 1 : 0;
        const elapsed = Date.now() - swell.startedAt;
        if (!swell.animated || swell.from === goal || elapsed >= swell.duration) {
            swell.value = goal;
            return;
        }
        const eased = t => (1 - Math.cos(Math.PI * Math.min(1, t / swell.duration))) / 2;
        const current = Math.round((swell.from + (goal - swell.from) * eased(elapsed)) * swell.steps) / swell.steps;
        swell.value = current;
        const halfway = current + (goal > swell.from ? 0.5 : -0.5) / swell.steps;
        const share = Math.min(1, (halfway - swell.from) / (goal - swell.from));
        const due = swell.duration * Math.acos(1 - 2 * share) / Math.PI;
        swell.timer.interval = Math.max(1, Math.ceil(due - elapsed));
        swell.timer.start();
    }
}
