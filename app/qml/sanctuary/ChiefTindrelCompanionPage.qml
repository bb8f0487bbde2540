import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// The chief mascot's own page: it sits on a paper stage, moves and breathes by itself, and shows
// the sanctuary's growth as a relationship name, a moon and a bar within the tier. Once the mascot
// has fallen asleep the page's pulse settles too, so a page left alone stops redrawing.
Rectangle {
    id: page

    required property var chief   // relationshipName, litFraction, growthProgress, growthAccessibilityLabel, presence, backLabel

    signal back()

    implicitWidth: 640
    implicitHeight: Math.max(560, 12 + 64 + 400 + 112 + 12)
    color: SanctuaryColors.paper
    clip: true

    SanctuaryBreathClock {
        id: breath
        objectName: "chiefBreathClock"
        active: page.visible && page.Window.visibility !== Window.Minimized && !(page.chief.presence && page.chief.presence.asleep)
        onActiveChanged: if (!active) inhaled = false
    }

    SanctuaryPageBackdrop {
        anchors.fill: parent
        swell: breath.swell
    }

    ColumnLayout {
        id: column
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
                    text: "首席栖铃"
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
                    text: "栖铃 · 书房常驻"
                    color: SanctuaryColors.moss
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.letterSpacing: 0.5
                }
            }
            SanctuaryBackButton {
                objectName: "chiefBackButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: page.chief.backLabel
                onClicked: page.back()
            }
        }

        Item {
            objectName: "chiefStage"
            Layout.fillWidth: true
            Layout.preferredHeight: 400
            Accessible.role: Accessible.Graphic
            Accessible.name: "首席栖铃，栖铃"

            SanctuaryStageDisc {
                anchors.centerIn: parent
                swell: breath.swell
            }
            ChiefTindrelRigView {
                objectName: "chiefRigView"
                width: 380
                height: 380
                anchors.centerIn: parent
                presence: page.chief.presence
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

                Row {
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: page.chief.growthAccessibilityLabel
                    MoonPhaseGlyph {
                        objectName: "moonGlyph"
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        litFraction: page.chief.litFraction
                    }
                    Column {
                        spacing: 2
                        Text {
                            text: page.chief.relationshipName
                            textFormat: Text.PlainText
                            color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.82)
                            font.family: SanctuaryColors.serif
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        Rectangle {
                            width: 120; height: 4; radius: 2
                            color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.12)
                            Rectangle {
                                objectName: "growthBar"
                                width: parent.width * page.chief.growthProgress
                                height: parent.height
                                radius: 2
                                color: Tokens.lsAccent
                            }
                        }
                    }
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "「陪你读完。」"
                    color: SanctuaryColors.moss
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.italic: true
                }
                Text {
                    text: "它守在你的书房里，翻页声就是暗号。"
                    color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.78)
                    font.family: SanctuaryColors.serif
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    Accessible.name: "陪伴状态：它守在你的书房里，翻页声就是暗号。"
                }
            }
        }
    }
}
