import QtQuick
import Tindrel.Shell

// One plate of the collection: number, round portrait, name, species, the species' line, and the
// rarity and habitat along the foot.
Rectangle {
    id: card

    required property var content   // a collection card's content map

    // The plate was chosen: a click, Return or Space on it, or a screen reader's press.
    signal activated()
    // The keyboard alone gives it the focus, so the keyboard's ring shows whenever it has it.
    readonly property bool visualFocus: card.activeFocus

    implicitHeight: column.implicitHeight + 34 + 20
    radius: 14
    color: SanctuaryColors.paper
    border.color: SanctuaryColors.hairline
    Accessible.role: Accessible.Button
    Accessible.name: card.content.accessibleName
    // The plate's number and motto, then what pressing it does.
    Accessible.description: card.content.plateIndex + (card.content.blurb ? "，「" + card.content.blurb + "」" : "")
                            + "，打开陪伴页"
    Accessible.onPressAction: card.activated()
    activeFocusOnTab: true
    Keys.onReturnPressed: card.activated()
    Keys.onEnterPressed: card.activated()
    Keys.onSpacePressed: card.activated()
    TapHandler { onTapped: card.activated() }

    Column {
        id: column
        x: 26
        y: 34
        width: card.width - 52
        spacing: 0

        Text {
            bottomPadding: 4
            text: card.content.plateIndex
            textFormat: Text.PlainText
            color: SanctuaryColors.mossSoft
            font.family: SanctuaryColors.serif
            font.pixelSize: 13
            font.italic: true
            font.letterSpacing: 0.5
        }
        Item {
            width: parent.width
            height: 172 + 2 + 10
            Rectangle {
                x: (parent.width - 172) / 2
                y: 12
                width: 172; height: 172; radius: 86
                color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.18)
            }
            Rectangle {
                id: portrait
                x: (parent.width - 172) / 2
                y: 2
                width: 172; height: 172; radius: 86
                color: SanctuaryColors.cream
                Image {
                    visible: card.content.art.length > 0
                    anchors.fill: parent
                    source: visible ? card.content.art : ""
                    sourceSize.width: 172
                sourceSize.height: 172
                    fillMode: Image.PreserveAspectCrop
                }
                Text {
                    visible: card.content.art.length === 0
                    anchors.centerIn: parent
                    text: card.content.emoji
                    textFormat: Text.PlainText
                    font.family: Tokens.familyFor(text)
                    font.pixelSize: 80
                }
                Rectangle { anchors.fill: parent; radius: width / 2; color: "transparent"; border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.55); border.width: 1 }
                Rectangle { anchors.fill: parent; anchors.margins: 1; radius: width / 2; color: "transparent"; border.color: SanctuaryColors.paper; border.width: 6 }
                Rectangle { anchors.fill: parent; anchors.margins: 7; radius: width / 2; color: "transparent"; border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.1); border.width: 1 }
            }
        }
        Text {
            width: parent.width
            topPadding: 18
            text: card.content.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: SanctuaryColors.ink
            font.family: SanctuaryColors.serif
            font.pixelSize: 18
            font.weight: Font.DemiBold
            font.letterSpacing: 2.2
        }
        Text {
            width: parent.width
            topPadding: 2
            text: card.content.species
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: SanctuaryColors.mossSoft
            font.family: SanctuaryColors.serif
            font.pixelSize: 13
            font.italic: true
        }
        Text {
            width: parent.width
            topPadding: 8
            bottomPadding: 16
            text: "「" + card.content.blurb + "」"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: SanctuaryColors.moss
            font.family: SanctuaryColors.serif
            font.pixelSize: 14
            font.italic: true
        }
        Rectangle { width: parent.width; height: 1; color: SanctuaryColors.hairline }
        // The rarity pill and the habitat side by side; a habitat that does not fit beside a long
        // rarity label goes to a line of its own instead of being cut away.
        Item {
            width: parent.width
            height: footer.height + 12
            Flow {
                id: footer
                objectName: "cardFooter"
                y: 12
                width: parent.width
                spacing: 8
                readonly property real habitatWidth: leaf.implicitWidth + 5 + habitatName.implicitWidth
                readonly property bool oneLine: pillBox.width + 8 + 1 + 8 + footer.habitatWidth <= footer.width

                Rectangle {
                    id: pillBox
                    width: pill.implicitWidth + 20
                    height: pill.implicitHeight + 6
                    radius: height / 2
                    color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.04)
                    Row {
                        id: pill
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            visible: card.content.rarity !== "common"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7; height: 7; radius: 3.5
                            color: card.content.rarity === "uncommon" ? SanctuaryColors.sprout : SanctuaryColors.gold
                        }
                        Text {
                            text: card.content.rarityLabel
                            textFormat: Text.PlainText
                            color: card.content.rarity === "common" ? SanctuaryColors.moss : SanctuaryColors.ink
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            font.letterSpacing: 0.7
                        }
                    }
                }
                Item {
                    visible: footer.oneLine
                    width: 1
                    height: pillBox.height
                    Rectangle { width: 1; height: 12; anchors.verticalCenter: parent.verticalCenter; color: SanctuaryColors.hairline }
                }
                Item {
                    objectName: "cardHabitat"
                    width: Math.min(footer.habitatWidth, footer.width)
                    height: pillBox.height
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        SanctuarySymbol { id: leaf; name: "leaf"; size: 9; color: SanctuaryColors.alpha(SanctuaryColors.moss, 0.7); anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            id: habitatName
                            width: Math.min(implicitWidth, Math.max(0, footer.width - leaf.implicitWidth - 5))
                            elide: Text.ElideRight
                            text: card.content.habitatName
                            textFormat: Text.PlainText
                            color: SanctuaryColors.moss
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
