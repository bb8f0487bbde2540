import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One adopted creature large on its page, with its names, rarity, habitat, tagline and adoption
// day; the toggle makes it the reading companion or lets it rest. It breathes slowly unless
// motion is reduced.
Rectangle {
    id: page

    required property var companion   // the companion page's content map

    signal back()
    signal toggleRequested()

    implicitWidth: 640
    implicitHeight: 560 + 120
    color: SanctuaryColors.paper
    clip: true

    SanctuaryBreathClock { id: breath; active: page.visible && page.Window.visibility !== Window.Minimized }

    SanctuaryPageBackdrop {
        anchors.fill: parent
        swell: breath.swell
        circleOpacity: page.companion.isSelected ? 0.24 : 0.14
    }

    Rectangle {
        objectName: "readingBadge"
        visible: page.companion.isSelected
        x: page.width / 2 - 292 - width / 2
        y: page.height / 2 + 178 - height / 2
        width: badge.implicitWidth + 28
        height: badge.implicitHeight + 20
        radius: height / 2
        color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.74)
        Column {
            id: badge
            anchors.centerIn: parent
            spacing: 5
            SanctuarySymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "book.closed.fill"; size: 18; color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.62) }
            Text {
                text: "正在陪读"
                color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.62)
                font.family: Tokens.fontFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Column {
                anchors.centerIn: parent
                spacing: 3
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.companion.name
                    textFormat: Text.PlainText
                    color: SanctuaryColors.ink
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 29
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.4
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.companion.species + " · " + page.companion.rarityLabel + " · " + page.companion.habitatName
                    textFormat: Text.PlainText
                    color: SanctuaryColors.moss
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.letterSpacing: 0.5
                }
            }
            SanctuaryBackButton {
                objectName: "companionBackButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "图鉴"
                onClicked: page.back()
            }
            AbstractButton {
                id: toggle
                objectName: "companionToggle"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: page.companion.isSelected ? "暂时休息" : "陪我读"
                leftPadding: 14
                rightPadding: 14
                topPadding: 9
                bottomPadding: 9
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Accessible.name: toggle.text
                Accessible.description: page.companion.isSelected ? "从阅读器顶栏移除陪伴入口" : "在阅读器顶栏显示陪伴入口"
                onClicked: page.toggleRequested()
                background: Rectangle {
                    radius: height / 2
                    color: page.companion.isSelected ? SanctuaryColors.alpha(SanctuaryColors.sprout, 0.62)
                                                     : SanctuaryColors.alpha(SanctuaryColors.paper, 0.82)
                    border.color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.18)
                }
                contentItem: Text {
                    text: (page.companion.isSelected ? "☾ " : "❐ ") + toggle.text
                    textFormat: Text.PlainText
                    color: SanctuaryColors.ink
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 400
            Accessible.role: Accessible.Graphic
            Accessible.name: page.companion.name + "，" + page.companion.species

            SanctuaryStageDisc {
                anchors.centerIn: parent
                swell: breath.swell
            }
            Item {
                objectName: "companionArtwork"
                anchors.centerIn: parent
                width: page.companion.hasCompanionArt ? 424 : 392
                height: width
                transform: Scale {
                    origin.x: 196; origin.y: 196
                    xScale: 0.994 + 0.024 * breath.swell
                    yScale: 1.012 - 0.018 * breath.swell
                }
                Image {
                    visible: page.companion.art.length > 0
                    anchors.fill: parent
                    source: visible ? page.companion.art : ""
                    sourceSize.width: width
                sourceSize.height: height
                    fillMode: page.companion.hasCompanionArt ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                }
                Text {
                    visible: page.companion.art.length === 0
                    anchors.centerIn: parent
                    text: page.companion.emoji
                    textFormat: Text.PlainText
                    font.family: Tokens.familyFor(text)
                    font.pixelSize: 170
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: footer.implicitHeight + 24
            radius: 14
            color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.72)
            border.color: SanctuaryColors.alpha(SanctuaryColors.hairline, 0.86)
            Column {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                spacing: 7
                Item {
                    width: parent.width
                    height: tagline.implicitHeight
                    Text {
                        id: tagline
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "「" + page.companion.tagline + "」"
                        textFormat: Text.PlainText
                        color: SanctuaryColors.moss
                        font.family: SanctuaryColors.serif
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.italic: true
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.right: parent.right
                        text: page.companion.adoptionLine
                        textFormat: Text.PlainText
                        color: SanctuaryColors.alpha(SanctuaryColors.moss, 0.78)
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                    }
                }
                Text {
                    objectName: "companionStatus"
                    text: page.companion.statusText
                    textFormat: Text.PlainText
                    color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.78)
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    Accessible.name: "陪伴状态：" + page.companion.statusText
                }
            }
        }
    }
}
