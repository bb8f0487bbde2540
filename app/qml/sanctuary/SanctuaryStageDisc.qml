import QtQuick

// The round stage under a creature on the companion and chief pages: a glow that swells with the
// page's breath (`swell`, 0 to 1) behind a paper disc and its shadow, which never move and so are
// kept as one cached picture that a breath only copies.
Item {
    id: stage

    property real swell: 0

    width: 460
    height: 460

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: SanctuaryColors.alpha(SanctuaryColors.sprout, 0.3)
        scale: 0.97 + 0.065 * stage.swell
    }
    Item {
        width: 408
        height: 422
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 7
        layer.enabled: true
        Rectangle {
            width: 408; height: 408; radius: 204
            y: 14
            color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.08)
        }
        Rectangle {
            width: 408; height: 408; radius: 204
            color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.96)
            border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.14)
        }
    }
}
