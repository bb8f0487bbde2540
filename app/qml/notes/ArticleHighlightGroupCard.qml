pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One article of the library: title, topic, settled mark and count, the source and expand
// buttons, and up to three excerpts while expanded.
Rectangle {
    id: card
    objectName: "highlightCard"

    required property var library
    required property int index
    required property string title
    required property string topic
    required property bool topicIsSuggested
    required property bool settled
    required property string countText
    required property bool hasSource
    required property var excerpts
    required property string moreText
    required property bool expanded
    required property bool selected

    implicitHeight: content.implicitHeight + 12
    color: card.selected ? Tokens.lsBgSelected : "transparent"
    // Its texts are plain texts, outside the accessible tree: a screen reader hears the card as its
    // article, with its topic and count, round its buttons and the excerpts it shows.
    Accessible.role: Accessible.ListItem
    Accessible.name: card.title
    Accessible.description: (card.topic.length > 0 ? card.topic + "，" : "") + (card.settled ? "已沉淀，" : "") + card.countText
    Accessible.selectable: true
    Accessible.selected: card.selected

    MouseArea {
        anchors.fill: parent
        onClicked: mouse => card.library.select(card.index, (mouse.modifiers & Qt.ControlModifier) !== 0,
                                                (mouse.modifiers & Qt.ShiftModifier) !== 0)
    }

    ColumnLayout {
        id: content
        x: 12
        y: 6
        width: parent.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                RowLayout {
                    spacing: 8
                    Text {
                        visible: card.topic.length > 0
                        text: card.topic
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        color: card.topicIsSuggested ? Tokens.lsAccent : Tokens.lsTextMuted
                    }
                    Text {
                        visible: card.settled
                        text: "✔ 已沉淀"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Tokens.lsSuccess
                    }
                    Text {
                        text: card.countText
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        color: Tokens.lsTextMuted
                    }
                }
            }
            AbstractButton {
                objectName: "cardOpenSource"
                visible: card.hasSource
                implicitWidth: 18
                implicitHeight: 18
                hoverEnabled: true
                Accessible.name: "打开来源"
                ToolTip.visible: hovered
                ToolTip.text: "打开来源"
                contentItem: NotesSymbol { name: "globe"; size: 12; color: Tokens.lsTextMuted; horizontalAlignment: Text.AlignHCenter }
                onClicked: card.library.openCardSource(card.index)
            }
            AbstractButton {
                objectName: "cardExpand"
                Accessible.name: card.expanded ? "收起" : "展开"
                implicitWidth: 18
                implicitHeight: 18
                contentItem: NotesSymbol {
                    name: card.expanded ? "chevron.up" : "chevron.down"
                    size: 12
                    color: Tokens.lsTextMuted
                    horizontalAlignment: Text.AlignHCenter
                }
                onClicked: card.library.cards.toggleExpanded(card.index)
            }
        }

        ColumnLayout {
            visible: card.expanded
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: card.excerpts
                Text {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextSecondary
                }
            }
            Text {
                visible: card.moreText.length > 0
                text: card.moreText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 10
                color: Tokens.lsTextMuted
            }
        }
    }
}
