pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// Everything of a focus round that lies over the reader: the spotlight fading out at the start,
// the ambient line along the bottom edge, the ritual note, the encounter banner, and the harvest
// card, collection and chief mascot sheets. Fills the reader; passes clicks through where it
// shows nothing.
Item {
    id: overlay

    required property var controller   // ReaderSanctuaryController
    readonly property var view: overlay.controller.view
    // How far above the bottom edge the reader's own banners reach (the completion banner with
    // its buttons among them): the encounter banner keeps above them.
    property real bottomInset: 0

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
        target: overlay.controller
        function onSpotlightTriggered() {
            if (!Tokens.reduceMotion) spotlightFade.restart()
        }
    }

    FocusSanctuaryAmbientProgress {
        objectName: "ambientProgress"
        visible: overlay.view.ambientVisible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        fraction: overlay.view.ambientFraction ?? 0
        accessibleName: overlay.view.ambientAccessibleName ?? ""
    }

    Rectangle {
        objectName: "ritualNote"
        visible: opacity > 0
        opacity: (overlay.view.ritualNote ?? "").length > 0 ? 1 : 0
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 350 } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: 64
        width: Math.min(note.implicitWidth + 36, overlay.width - 48)
        height: note.implicitHeight + 18
        radius: height / 2
        color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.95)
        border.color: SanctuaryColors.hairline
        Text {
            id: note
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.centerIn: parent
            width: parent.width - 36
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: overlay.view.ritualNote ?? ""
            textFormat: Text.PlainText
            color: SanctuaryColors.ink
            font.family: SanctuaryColors.serif
            font.pixelSize: 13
        }
    }

    Rectangle {
        objectName: "encounterBanner"
        visible: overlay.view.showEncounterBanner
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.max(28, overlay.bottomInset + 10)
        width: bannerText.implicitWidth + 36
        height: bannerText.implicitHeight + 18
        radius: height / 2
        color: SanctuaryColors.ink
        Accessible.role: Accessible.Button
        Accessible.name: overlay.view.encounterBannerText
        Accessible.onPressAction: overlay.controller.tapEncounterBanner()
        // Tab reaches it and Return or Space opens it, as a click does; only the keyboard gives it
        // the focus, so the keyboard's ring shows whenever it has it.
        activeFocusOnTab: true
        readonly property bool visualFocus: activeFocus
        Keys.onReturnPressed: overlay.controller.tapEncounterBanner()
        Keys.onEnterPressed: overlay.controller.tapEncounterBanner()
        Keys.onSpacePressed: overlay.controller.tapEncounterBanner()
        Text {
            id: bannerText
            anchors.centerIn: parent
            text: overlay.view.encounterBannerText
            textFormat: Text.PlainText
            color: SanctuaryColors.claimText
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            font.letterSpacing: 1
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: overlay.controller.tapEncounterBanner()
        }
    }

    // Each sheet is made when it shows and dropped when it goes, so it opens afresh every time.
    Repeater {
        model: overlay.view.showHarvestCard ? 1 : 0
        LSSheet {
            id: harvestSheet
            width: overlay.width
            height: overlay.height
            bare: true
            tier: "standard"
            // The result shows whole, buttons included: the card shrinks to the window instead
            // of scrolling.
            maxScrollHeight: harvestSheet.height - 48
            onDismissed: overlay.controller.dismiss()
            SanctuaryHarvestCard {
                availableHeight: harvestSheet.maxScrollHeight
                harvest: overlay.view.harvestCard
                onDismissed: overlay.controller.dismiss()
                onClaimRequested: overlay.controller.claim()
                onZooRequested: overlay.controller.openZoo("")
            }
        }
    }

    Repeater {
        model: overlay.view.showZoo ? 1 : 0
        LSSheet {
            width: overlay.width
            height: overlay.height
            title: "图鉴"
            tier: "wide"
            onDismissed: overlay.controller.closeZoo()
            FocusSanctuaryZooView {
                width: parent.width
                view: overlay.view
                onSelectCreature: id => overlay.controller.selectZooCreature(id)
                onBack: overlay.controller.zooBack()
                onToggleCompanion: overlay.controller.toggleCompanion()
            }
        }
    }

    Repeater {
        model: overlay.view.showChief ? 1 : 0
        LSSheet {
            width: overlay.width
            height: overlay.height
            bare: true
            tier: "wide"
            onDismissed: overlay.controller.closeChiefTindrelCompanion()
            ChiefTindrelCompanionPage {
                chief: overlay.view.chief
                onBack: overlay.controller.closeChiefTindrelCompanion()
            }
        }
    }
}
