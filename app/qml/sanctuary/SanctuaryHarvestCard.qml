pragma ComponentBehavior: Bound
import QtQuick
import Tindrel.Shell

// The result of a focus round, revealed in steps: the card rises, an ink wash and a halo spread
// behind the disc, the creature comes into focus, then the names, the round's figures, the
// buttons and the closing line, while the growth energy counts up. Reduce motion shows it all at
// once. Every text comes from the card's content; the buttons only call back. The reader shows it
// in a bare sheet.
Item {
    id: sheet

    required property var harvest   // the harvest card's content map
    // The height the sheet has for the card; a shorter window shrinks the whole card to fit, so
    // that its title, closing line and buttons stay in sight. Negative: no limit.
    property real availableHeight: -1
    readonly property real fit: sheet.availableHeight > 0 && cardItem.height > 0
                                ? Math.min(1, sheet.availableHeight / cardItem.height) : 1

    signal claimRequested()
    signal zooRequested()
    signal dismissed()

    implicitWidth: 520 * sheet.fit
    implicitHeight: cardItem.height * sheet.fit

    property bool appear: false
    property bool inkSpread: false
    property bool haloFade: false
    property bool creatureFocused: false
    property bool breathing: false
    property bool revealSection: false
    property bool sessionSection: false
    property bool actionsSection: false
    property bool closingSection: false
    property int displayedEnergy: 0
    property int energyStep: 0

    function startRevealSequence() {
        if (Tokens.reduceMotion) {
            sheet.appear = sheet.inkSpread = sheet.haloFade = sheet.creatureFocused = true
            sheet.revealSection = sheet.sessionSection = sheet.actionsSection = sheet.closingSection = true
            sheet.displayedEnergy = sheet.harvest.energyDelta
            return
        }
        sheet.appear = true
        reveal.start()
    }
    Component.onCompleted: sheet.startRevealSequence()

    // Each step at its delay from the start, not from the previous one.
    SequentialAnimation {
        id: reveal
        PauseAnimation { duration: 150 }
        PropertyAction { target: sheet; property: "inkSpread"; value: true }
        PauseAnimation { duration: 250 }
        PropertyAction { target: sheet; property: "haloFade"; value: true }
        PauseAnimation { duration: 150 }
        PropertyAction { target: sheet; property: "creatureFocused"; value: true }
        PauseAnimation { duration: 950 }
        PropertyAction { target: sheet; property: "revealSection"; value: true }
        PauseAnimation { duration: 250 }
        PropertyAction { target: sheet; property: "sessionSection"; value: true }
        PauseAnimation { duration: 200 }
        PropertyAction { target: sheet; property: "actionsSection"; value: true }
        PauseAnimation { duration: 150 }
        ScriptAction { script: if (sheet.harvest.energySteps.length > 0) energyTimer.start() }
        PauseAnimation { duration: 100 }
        PropertyAction { target: sheet; property: "closingSection"; value: true }
        PauseAnimation { duration: 400 }
        PropertyAction { target: sheet; property: "breathing"; value: true }
    }

    Timer {
        id: energyTimer
        interval: 28
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            const steps = sheet.harvest.energySteps
            sheet.displayedEnergy = steps[sheet.energyStep]
            sheet.energyStep += 1
            if (sheet.energyStep >= steps.length) stop()
        }
    }

    Item {
        objectName: "harvestCardFit"
        width: 520
        height: cardItem.height
        scale: sheet.fit
        transformOrigin: Item.TopLeft

        Item {
            id: cardItem
            objectName: "harvestCard"
            width: 520
            implicitWidth: 520
            implicitHeight: body.implicitHeight
            height: body.implicitHeight
            opacity: sheet.appear ? 1 : 0
            scale: sheet.appear ? 1 : 0.92
            transform: Translate { y: sheet.appear ? 0 : 8; Behavior on y { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 600; easing.type: Easing.OutBack } } }
            Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 500 } }
            Behavior on scale { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 600; easing.type: Easing.OutBack; easing.overshoot: 1.1 } }
            Accessible.role: Accessible.Dialog
            Accessible.name: sheet.harvest.title + "。" + sheet.harvest.detail

            Rectangle {
                anchors.fill: parent
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0.0; color: SanctuaryColors.paperTop }
                    GradientStop { position: 0.5; color: SanctuaryColors.paper }
                    GradientStop { position: 1.0; color: SanctuaryColors.paperBottom }
                }
                border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.08)
            }

            Column {
                id: body
                width: parent.width

                Item {
                    width: parent.width
                    height: 14 + 26
                    CloseIconButton {
                        objectName: "harvestCloseButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        y: 14
                        help: "关闭专注结果"
                        opacity: sheet.actionsSection ? 1 : 0
                        onClicked: sheet.dismissed()
                    }
                }

                HarvestCreatureStage {
                    width: parent.width
                    height: 264
                    card: sheet.harvest
                    inkSpread: sheet.inkSpread
                    haloFade: sheet.haloFade
                    creatureFocused: sheet.creatureFocused
                    breathing: sheet.breathing
                    particlesShown: sheet.actionsSection
                }

                Row {
                    objectName: "rarityRow"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 8
                    spacing: 12
                    opacity: sheet.revealSection ? 1 : 0
                    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 800 } }
                    id: rarityRow
                    readonly property color tint: sheet.harvest.showsCelebration ? SanctuaryColors.gold : SanctuaryColors.moss
                    Rectangle {
                        width: 56; height: 1; anchors.verticalCenter: parent.verticalCenter
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.5; color: rarityRow.tint }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                    Text {
                        text: sheet.harvest.showsCelebration ? "夜读奇缘" : "纸页常客"
                        textFormat: Text.PlainText
                        color: sheet.harvest.showsCelebration ? SanctuaryColors.goldDeep : SanctuaryColors.moss
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.letterSpacing: 3.5
                    }
                    Rectangle {
                        width: 56; height: 1; anchors.verticalCenter: parent.verticalCenter
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.5; color: rarityRow.tint }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 6
                    spacing: 8
                    opacity: sheet.revealSection ? 1 : 0
                    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 800 } }
                    Text {
                        objectName: "harvestTitle"
                        text: sheet.harvest.title
                        textFormat: Text.PlainText
                        color: SanctuaryColors.inkBlack
                        font.family: SanctuaryColors.serif
                        font.pixelSize: 26
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.6
                    }
                    Text {
                        anchors.baseline: parent.children[0].baseline
                        text: "· " + sheet.harvest.species
                        textFormat: Text.PlainText
                        color: SanctuaryColors.moss
                        font.family: SanctuaryColors.serif
                        font.pixelSize: 14
                        font.letterSpacing: 2
                    }
                }

                Text {
                    width: parent.width - 64
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 2
                    text: sheet.harvest.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: SanctuaryColors.moss
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 13
                    font.letterSpacing: 2.3
                }

                HarvestSessionBlock {
                    anchors.horizontalCenter: parent.horizontalCenter
                    card: sheet.harvest
                    displayedEnergy: sheet.displayedEnergy
                    shown: sheet.sessionSection
                }

                Item {
                    width: parent.width
                    height: 17
                    Rectangle {
                        y: 16
                        x: 64
                        width: parent.width - 128
                        height: 1
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.5; color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.1) }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }

                Text {
                    objectName: "closingLine"
                    width: parent.width - 64
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 10
                    text: sheet.harvest.closingLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: SanctuaryColors.alpha(SanctuaryColors.moss, 0.7)
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 11
                    font.letterSpacing: 2.3
                    opacity: sheet.closingSection ? 1 : 0
                    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 800 } }
                }

                Item {
                    width: parent.width
                    height: 18 + 40 + 26
                    opacity: sheet.actionsSection ? 1 : 0
                    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 700 } }
                    Row {
                        y: 18
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        HarvestCapsuleButton {
                            objectName: "claimButton"
                            visible: sheet.harvest.showsClaim
                            text: sheet.harvest.claimLabel
                            filled: true
                            onClicked: sheet.claimRequested()
                        }
                        HarvestCapsuleButton {
                            objectName: "zooButton"
                            visible: sheet.harvest.collectionVisible
                            text: "图鉴"
                            help: sheet.harvest.zooAccessibilityLabel
                            onClicked: sheet.zooRequested()
                        }
                    }
                }
            }
        }
    }
}
