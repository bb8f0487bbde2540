import QtQuick

// The soft backdrop of the companion and chief pages: a paper-to-sprout wash, a large circle that
// swells and settles with the page's breathing, and an ink shadow under the stage. No input.
Item {
    id: backdrop

    property real swell: 0   // the page's breath, 0 to 1
    property real circleOpacity: 0.18

    enabled: false

    Rectangle {
        anchors.fill: parent
        // A breath redraws what lies under it: a cached picture is copied, a gradient recomputed.
        layer.enabled: true
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: SanctuaryColors.paper }
            GradientStop { position: 0.5; color: Qt.tint(SanctuaryColors.paper, SanctuaryColors.alpha(SanctuaryColors.sprout, 0.17)) }
            GradientStop { position: 1.0; color: SanctuaryColors.paper }
        }
    }
    Rectangle {
        width: 560
        height: 560
        radius: 280
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 34
        color: SanctuaryColors.alpha(SanctuaryColors.sprout, backdrop.circleOpacity)
        scale: 0.975 + 0.05 * backdrop.swell
    }
    // The ink shadow under the stage, its edge softened by nested ellipses in place of a blur.
    Item {
        width: 560
        height: 92
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 190
        layer.enabled: true
        Repeater {
            model: 4
            Rectangle {
                required property int index
                width: 560 - 8 * (3 - index)
                height: 92 - 8 * (3 - index)
                radius: height / 2
                anchors.centerIn: parent
                color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.018)
            }
        }
    }
}
