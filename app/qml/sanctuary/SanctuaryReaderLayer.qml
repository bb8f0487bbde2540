pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// Everything of a focus round that lies over the reader: the spotlight fading out at the start,
// the ambient line along the bottom edge, the ritual note, the encounter banner, and the harvest
// card, collection and chief mascot sheets. Fills the reader; passes clicks through where it
// shows nothing.
Item {
    id: layer

    required property var controller   // ReaderSanctuaryController
    readonly property var view: layer.controller.view

    SanctuarySpotlightVignette {
        id: vignette
        objectName: "spotlightVignette"
        anchors.fill: parent
        opacity: 0
        NumberAnimation {
            id: spotlightFade
            target: vignette
            property: "opacity"
            from: 1
            to: 0
            duration: 400
            easing.type: Easing.OutCubic
        }
    }
    Connections {
        target: layer.controller
        function onSpotlightTriggered() {
            if (!Tokens.reduceMotion) spotlightFade.restart()
        }
    }

    FocusSanctuaryAmbientProgress {
        objectName: "ambientProgress"
        visible: layer.view.ambientVisible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        fraction: layer.view.ambientFraction ?? 0
        accessibleName: layer.view.ambientAccessibleName ?? ""
    }

    Rectangle {
        objectName: "ritualNote"
        visible: opacity > 0
        opacity: (layer.view.ritualNote ?? "").length > 0 ? 1 : 0
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 350 } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: 64
        width: Math.min(note.implicitWidth + 36, layer.width - 48)
        height: note.implicitHeight + 18
        radius: height / 2
        color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.95)
        border.color: SanctuaryColors.hairline
        Text {
            id: note
            anchors.centerIn: parent
            width: parent.width - 36
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: layer.view.ritualNote ?? ""
            color: SanctuaryColors.ink
            font.family: SanctuaryColors.serif
            font.pixelSize: 13
        }
    }

    Rectangle {
        objectName: "encounterBanner"
        visible: layer.view.showEncounterBanner
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: bannerText.implicitWidth + 36
        height: bannerText.implicitHeight + 18
        radius: height / 2
        color: SanctuaryColors.ink
        Accessible.role: Accessible.Button
        Accessible.name: layer.view.encounterBannerText
        Text {
            id: bannerText
            anchors.centerIn: parent
            text: layer.view.encounterBannerText
            color: SanctuaryColors.claimText
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            font.letterSpacing: 1
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: layer.controller.tapEncounterBanner()
        }
    }

    Loader {
        anchors.fill: parent
        active: layer.view.showHarvestCard
        sourceComponent: SanctuaryHarvestCard {
            anchors.fill: parent
            card: layer.view.harvestCard
            onDismissed: layer.controller.dismiss()
            onClaimRequested: layer.controller.claim()
            onZooRequested: layer.controller.openZoo("")
        }
    }

    Loader {
        anchors.fill: parent
        active: layer.view.showZoo
        sourceComponent: LSSheet {
            anchors.fill: parent
            title: "图鉴"
            tier: "wide"
            onDismissed: layer.controller.closeZoo()
            FocusSanctuaryZooView {
                width: parent.width
                view: layer.view
                onSelectCreature: id => layer.controller.selectZooCreature(id)
                onBack: layer.controller.zooBack()
                onToggleCompanion: layer.controller.toggleCompanion()
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: layer.view.showChief
        sourceComponent: LSSheet {
            anchors.fill: parent
            title: "首席栖铃"
            tier: "wide"
            onDismissed: layer.controller.closeChiefTindrelCompanion()
            ChiefTindrelCompanionPage {
                width: parent.width
                chief: layer.view.chief
                onBack: layer.controller.closeChiefTindrelCompanion()
            }
        }
    }
}
