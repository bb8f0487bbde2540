pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The reading statistics once read: four number cards and the four-week trend of interruptions
// and skips.
ColumnLayout {
    id: content

    // Null once the model is gone, in the moment before the panel goes with it.
    required property var stats   // ReadingStatsModel

    spacing: 12

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: content.stats?.cards ?? []
            Rectangle {
                id: card
                required property var modelData
                readonly property string label: modelData.label
                objectName: "statCard"
                // The card's texts are plain texts, outside the accessible tree: a screen reader
                // reads the card as one text, with what its hover explains.
                Accessible.role: Accessible.StaticText
                Accessible.name: card.modelData.label + " " + card.modelData.value + card.modelData.unit
                Accessible.description: card.modelData.tooltip
                Layout.fillWidth: true
                // Cards of one row line up, whether or not they carry a unit line.
                Layout.fillHeight: true
                Layout.minimumWidth: 10
                implicitHeight: cardColumn.implicitHeight + 24
                radius: 10
                color: Tokens.lsBgApp
                border.width: 1
                border.color: Tokens.lsBorderSubtle
                HoverHandler { id: cardHover }
                ToolTip.visible: cardHover.hovered
                ToolTip.text: card.modelData.tooltip
                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 4
                    RowLayout {
                        spacing: 5
                        Text { objectName: "statEmoji"; text: card.modelData.emoji; textFormat: Text.PlainText; font.family: Tokens.familyFor(text); font.pixelSize: 14 }
                        Text {
                            text: card.modelData.label
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Tokens.lsTextMuted
                        }
                    }
                    Text {
                        objectName: "statValue"
                        Layout.fillWidth: true
                        text: card.modelData.value
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 22
                        font.bold: true
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 15
                        elide: Text.ElideRight
                        color: Tokens.lsTextPrimary
                    }
                    Text {
                        visible: card.modelData.unit.length > 0
                        text: card.modelData.unit
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Tokens.lsTextMuted
                    }
                    // A card made taller by its row's neighbour keeps its lines at the top.
                    Item { Layout.fillHeight: true }
                }
            }
        }
    }

    Rectangle {
        objectName: "trendSection"
        Layout.fillWidth: true
        implicitHeight: trend.implicitHeight + 24
        radius: 10
        color: Tokens.lsBgApp
        border.width: 1
        border.color: Tokens.lsBorderSubtle
        ColumnLayout {
            id: trend
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            RowLayout {
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: content.stats?.trendTitle ?? ""
                Accessible.description: content.stats?.trendTooltip ?? ""
                HoverHandler { id: headerHover }
                ToolTip.visible: headerHover.hovered
                ToolTip.text: content.stats?.trendTooltip ?? ""
                Text {
                    text: content.stats?.trendTitle ?? ""
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextSecondary
                }
                Repeater {
                    model: [{ label: "打断", warning: true }, { label: "跳出", warning: false }]
                    Row {
                        required property var modelData
                        spacing: 3
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6; height: 6; radius: 3
                            color: parent.modelData.warning ? Tokens.lsWarning : Tokens.lsDanger
                        }
                        Text {
                            text: parent.modelData.label
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 10
                            color: Tokens.lsTextMuted
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: content.stats?.bars ?? []
                    ColumnLayout {
                        id: week
                        required property var modelData
                        objectName: "trendWeek"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: week.modelData.tooltip
                        // An equal share of the row each: a layout grows only as far as one
                        // of its children may, so the bar frame takes the width.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 6
                        HoverHandler { id: weekHover }
                        ToolTip.visible: weekHover.hovered
                        ToolTip.text: week.modelData.tooltip
                        Item {
                            Layout.fillWidth: true
                            implicitWidth: 24
                            implicitHeight: 48
                            Row {
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 4
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: 10; radius: 2; opacity: 0.85
                                    height: week.modelData.interruptionHeight
                                    color: Tokens.lsWarning
                                }
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: 10; radius: 2; opacity: 0.85
                                    height: week.modelData.bounceHeight
                                    color: Tokens.lsDanger
                                }
                            }
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: week.modelData.weekLabel
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 9
                            color: Tokens.lsTextMuted
                        }
                    }
                }
            }
        }
    }
}
