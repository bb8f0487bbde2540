import QtQuick
import Tindrel.Shell

// The harvest card's stage: a halo and an ink wash spreading behind a paper disc in which the
// creature (or, while the collection is hidden, the chief mascot) comes into focus and breathes.
Item {
    id: stage

    required property var card
    property bool inkSpread: false
    property bool haloFade: false
    property bool creatureFocused: false
    property bool breathing: false
    property bool particlesShown: false
    readonly property real diameter: 220

    Rectangle {
        anchors.centerIn: disc
        width: 420
        height: 420
        radius: 210
        color: SanctuaryColors.alpha(SanctuaryColors.sprout, 0.12)
        scale: stage.haloFade ? 1 : 0.4
        opacity: stage.haloFade ? 1 : 0
        Behavior on scale { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 1200; easing.type: Easing.OutCubic } }
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 1200; easing.type: Easing.OutCubic } }
    }

    Rectangle {
        objectName: "inkWash"
        anchors.centerIn: disc
        width: 360
        height: 360
        radius: 180
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.35; color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.06) }
            GradientStop { position: 0.5; color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.1) }
            GradientStop { position: 0.7; color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.04) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        scale: stage.inkSpread ? 1 : 0.11
        opacity: stage.inkSpread ? 0.8 : 0
        Behavior on scale { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 900; easing.type: Easing.OutCubic } }
    }

    ParticleLayer {
        anchors.centerIn: disc
        diameter: stage.diameter
        shown: stage.particlesShown
    }

    Item {
        id: disc
        objectName: "creatureDisc"
        width: stage.diameter
        height: stage.diameter
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4 + (260 - stage.diameter) / 2
        opacity: stage.creatureFocused ? 1 : 0
        scale: !stage.creatureFocused ? 0.6 : (stage.breathing ? 1.0 : 0.985)
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 1200; easing.type: Easing.InOutQuad } }
        Behavior on scale {
            enabled: !Tokens.reduceMotion
            NumberAnimation { duration: stage.breathing ? 2600 : 1200; easing.type: Easing.InOutSine }
        }

        // A soft shadow beneath the disc.
        Rectangle {
            x: 0; y: 12
            width: parent.width; height: parent.height; radius: width / 2
            color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.14)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: SanctuaryColors.paper
            clip: true
        }
        Image {
            objectName: "creatureArt"
            visible: stage.card.collectionVisible && stage.card.creatureArt.length > 0
            anchors.fill: parent
            anchors.margins: 2
            source: visible ? stage.card.creatureArt : ""
            sourceSize.width: width
                sourceSize.height: height
            fillMode: Image.PreserveAspectCrop
        }
        Text {
            visible: stage.card.collectionVisible && stage.card.creatureArt.length === 0
            anchors.centerIn: parent
            text: stage.card.emoji
            textFormat: Text.PlainText
            font.family: Tokens.familyFor(text)
            font.pixelSize: 92
        }
        TindrelLayerRig {
            objectName: "chiefRig"
            visible: !stage.card.collectionVisible
            anchors.fill: parent
            anchors.margins: 18
            layers: stage.card.chiefLayers
            emoji: "🌙"
            accessibleName: "首席栖铃"
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.38)
            border.width: 1.5
        }
    }
}
