pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Tindrel.Shell

// The questions of the conversation as numbered chips above the transcript, with steps to the
// previous and next question; the current one is marked in the highlight tone.
Rectangle {
    id: rail

    required property var view   // AskAiViewModel
    readonly property color highlightTone: Qt.rgba(222 / 255, 197 / 255, 141 / 255, 1)

    objectName: "turnRail"
    color: Tokens.lsBgReader
    implicitHeight: content.implicitHeight + 20

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "turnCount"
                text: rail.view.turnCountText
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: Tokens.lsCaption.pixelSize
                font.weight: Font.Medium
                color: Tokens.lsTextMuted
            }
            Item { Layout.fillWidth: true }
            Repeater {
                model: [{ help: "上一问", delta: -1 }, { help: "下一问", delta: 1 }]
                AbstractButton {
                    id: step
                    required property var modelData
                    objectName: "turnStep"
                    hoverEnabled: true
                    padding: 2
                    ToolTip.visible: step.hovered
                    ToolTip.text: step.modelData.help
                    Accessible.name: step.modelData.help
                    background: Item {}
                    // Drawn rather than typed: the fonts' chevron glyphs sit at different heights.
                    contentItem: Item {
                        implicitWidth: 11
                        implicitHeight: 11
                        Shape {
                            anchors.fill: parent
                            ShapePath {
                                strokeColor: Tokens.lsTextSecondary
                                strokeWidth: 1.3
                                fillColor: "transparent"
                                capStyle: ShapePath.RoundCap
                                joinStyle: ShapePath.RoundJoin
                                startX: 1.5
                                startY: step.modelData.delta < 0 ? 7.5 : 3.5
                                PathLine { x: 5.5; y: step.modelData.delta < 0 ? 3.5 : 7.5 }
                                PathLine { x: 9.5; y: step.modelData.delta < 0 ? 7.5 : 3.5 }
                            }
                        }
                    }
                    onClicked: rail.view.jumpRelative(step.modelData.delta)
                }
            }
        }
        ListView {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: rail.view.turns
            delegate: AbstractButton {
                id: chip
                required property var modelData
                objectName: "turnChip"
                width: Math.max(26, implicitContentWidth + 12)
                height: 26
                hoverEnabled: true
                ToolTip.visible: chip.hovered
                ToolTip.text: chip.modelData.tooltip
                Accessible.name: chip.modelData.tooltip
                background: Rectangle {
                    radius: height / 2
                    color: chip.modelData.current ? Qt.rgba(rail.highlightTone.r, rail.highlightTone.g, rail.highlightTone.b, 0.16) : "transparent"
                    border.width: 1
                    border.color: chip.modelData.current
                                  ? Qt.rgba(rail.highlightTone.r, rail.highlightTone.g, rail.highlightTone.b, 0.85 * 0.55)
                                  : Qt.rgba(Tokens.lsBorderDefault.r, Tokens.lsBorderDefault.g, Tokens.lsBorderDefault.b, 0.75)
                }
                contentItem: Text {
                    text: chip.modelData.ordinal
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                onClicked: rail.view.selectTurn(chip.modelData.id)
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Tokens.lsBorderSubtle
        opacity: 0.7
    }
}
