import QtQuick
import Tindrel.Shell

// The round's figures on the harvest card: minutes and excerpts, the growth energy counting up,
// the tier step, and the habitat.
Column {
    id: block

    required property var card
    property int displayedEnergy: 0
    property bool shown: false

    topPadding: 14
    spacing: 8
    opacity: block.shown ? 1 : 0
    transform: Translate { y: block.shown ? 0 : 10; Behavior on y { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 800 } } }
    Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 800; easing.type: Easing.OutCubic } }

    Text {
        objectName: "statsLine"
        visible: block.card.statsLine.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        text: block.card.statsLine
        textFormat: Text.PlainText
        color: SanctuaryColors.moss
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.letterSpacing: 1.4
    }
    Text {
        objectName: "compositionLine"
        visible: block.card.compositionLine.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        text: block.card.compositionLine
        textFormat: Text.PlainText
        color: SanctuaryColors.moss
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.letterSpacing: 1.2
    }
    Row {
        objectName: "energyRow"
        visible: block.card.energyDelta >= 1
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Text {
            anchors.baseline: energyNumber.baseline
            text: "+"
            color: SanctuaryColors.energyPlus
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            id: energyNumber
            objectName: "energyNumber"
            text: block.displayedEnergy.toString()
            textFormat: Text.PlainText
            color: SanctuaryColors.energyNum
            font.family: Tokens.fontFamily
            font.pixelSize: 17
            font.bold: true
        }
        Text {
            anchors.baseline: energyNumber.baseline
            leftPadding: 2
            text: "成长能量"
            color: SanctuaryColors.moss
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.letterSpacing: 1.1
        }
    }
    Rectangle {
        objectName: "tierBadge"
        visible: block.card.showTierBadge
        anchors.horizontalCenter: parent.horizontalCenter
        width: tierRow.implicitWidth + 20
        height: tierRow.implicitHeight + 10
        radius: height / 2
        color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.06)
        border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.22)
        Accessible.role: Accessible.StaticText
        Accessible.name: block.card.tierBadgeAccessibilityLabel ?? ""
        Row {
            id: tierRow
            anchors.centerIn: parent
            spacing: 6
            Text { text: block.card.tierBefore ?? ""; textFormat: Text.PlainText; color: SanctuaryColors.moss; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold }
            SanctuarySymbol { name: "arrow.right"; size: 12; color: SanctuaryColors.ink }
            Text { text: block.card.tierAfter ?? ""; textFormat: Text.PlainText; color: SanctuaryColors.ink; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold }
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        opacity: 0.85
        SanctuarySymbol { name: "house"; size: 9; color: SanctuaryColors.moss; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: "栖息于 " + block.card.habitatName
            textFormat: Text.PlainText
            color: SanctuaryColors.moss
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.letterSpacing: 1.8
        }
    }
}
