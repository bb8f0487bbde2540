pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The bar over a text selection: ask AI (with quick asks as chips when they fit beside the
// article, else in a menu), save the excerpt, write a thought, or dismiss. Every action goes to
// the reader through a signal; only the thought being typed lives here. A thought stays typed
// until the reader reports it saved (thoughtSaved), so a failed save loses nothing.
Rectangle {
    id: bubble

    required property var panel          // AiFloatingPanelModel: the quick asks and their fit; may be null
    property string selectedText
    property bool isWritingThought: false
    property real availableWidth: 800
    property string thought

    readonly property var quickAsks: bubble.panel ? bubble.panel.quickAskLabels(bubble.selectedText) : []
    readonly property bool chipsFit: bubble.panel ? bubble.panel.quickAsksFit(bubble.selectedText, bubble.availableWidth)
                                                  : false

    signal askAi()
    signal quickAsk(string label)
    signal saveHighlight(string note)
    signal dismissed()
    signal writingThoughtRequested(bool writing)

    objectName: "aiSelectionBubble"
    implicitWidth: rows.implicitWidth + 16
    implicitHeight: rows.implicitHeight + 12
    radius: bubble.chipsFit || bubble.isWritingThought ? 8 : height / 2
    color: Tokens.lsBgElevated
    border.width: 1
    border.color: Tokens.lsBorderElevated

    // A thought lives only as long as the bubble is on screen.
    onVisibleChanged: if (!bubble.visible) bubble.thought = ""

    // The reader stored the thought: the row closes and the thought is emptied.
    function thoughtSaved() {
        bubble.setWriting(false)
    }

    function setWriting(writing: bool) {
        if (!writing)
            bubble.thought = ""
        bubble.writingThoughtRequested(writing)
    }

    // The keys typed after "写想法" go into the thought, not to the page or the button.
    function focusThought() {
        if (thoughtRow.visible)
            thoughtField.forceActiveFocus(Qt.OtherFocusReason)
    }

    component BubbleButton: AbstractButton {
        id: control
        property string symbol
        property bool emphasized: false
        property string help
        hoverEnabled: true
        topPadding: 5
        bottomPadding: 5
        leftPadding: control.emphasized ? 12 : 8
        rightPadding: control.emphasized ? 12 : 8
        ToolTip.visible: control.help.length > 0 && control.hovered
        ToolTip.text: control.help
        Accessible.name: control.text.length > 0 ? control.text : control.help
        background: Rectangle {
            radius: height / 2
            color: control.emphasized ? Tokens.lsAccentFill : (control.hovered ? Tokens.lsBgHover : "transparent")
        }
        contentItem: RowLayout {
            spacing: 4
            AskAiSymbol {
                name: control.symbol
                size: 11
                font.weight: Font.DemiBold
                color: control.emphasized ? "white" : Tokens.lsTextPrimary
            }
            Text {
                visible: control.text.length > 0
                text: control.text
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: control.emphasized ? Font.DemiBold : Font.Normal
                color: control.emphasized ? "white" : Tokens.lsTextPrimary
            }
        }
    }

    ColumnLayout {
        id: rows
        x: 8
        y: 6
        spacing: 8

        RowLayout {
            spacing: 4
            BubbleButton {
                id: askButton
                objectName: "askAiButton"
                text: "问 AI"
                symbol: "text.bubble"
                emphasized: true
                onClicked: bubble.askAi()
            }
            BubbleButton {
                objectName: "quickAskMenuButton"
                visible: !bubble.chipsFit
                symbol: "chevron.down"
                help: "快速提问"
                onClicked: quickMenu.popup(askButton, 0, askButton.height + 4)
                Menu {
                    id: quickMenu
                    Repeater {
                        model: bubble.quickAsks
                        MenuItem {
                            required property string modelData
                            objectName: "quickAskMenuItem"
                            text: modelData
                            onTriggered: bubble.quickAsk(modelData)
                        }
                    }
                }
            }
            Rectangle { width: 1; height: 18; color: Tokens.lsBorderSubtle }
            BubbleButton {
                objectName: "saveHighlightButton"
                text: "存摘抄"
                symbol: "highlighter"
                onClicked: bubble.saveHighlight("")
            }
            BubbleButton {
                objectName: "writeThoughtButton"
                text: "写想法"
                symbol: "note.text"
                onClicked: {
                    bubble.setWriting(true)
                    bubble.focusThought()
                }
            }
            Rectangle { width: 1; height: 18; color: Tokens.lsBorderSubtle }
            BubbleButton {
                objectName: "dismissButton"
                symbol: "xmark"
                help: "取消选择"
                onClicked: {
                    bubble.dismissed()
                    bubble.setWriting(false)
                }
            }
        }
        RowLayout {
            objectName: "quickAskChips"
            visible: bubble.chipsFit
            spacing: 6
            Repeater {
                model: bubble.chipsFit ? bubble.quickAsks : []
                AbstractButton {
                    id: chip
                    required property string modelData
                    objectName: "quickAskChip"
                    hoverEnabled: true
                    topPadding: 4
                    bottomPadding: 4
                    leftPadding: 10
                    rightPadding: 10
                    ToolTip.visible: chip.hovered
                    ToolTip.text: "以选中的文字为上下文直接发问"
                    Accessible.name: chip.modelData
                    background: Rectangle {
                        radius: height / 2
                        color: Tokens.lsAccentSubtle
                        border.width: 1
                        border.color: Tokens.lsBorderSubtle
                    }
                    contentItem: Text {
                        text: chip.modelData
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Tokens.lsTextPrimary
                    }
                    onClicked: bubble.quickAsk(chip.modelData)
                }
            }
        }
        RowLayout {
            id: thoughtRow
            objectName: "thoughtRow"
            visible: bubble.isWritingThought
            spacing: 6
            onVisibleChanged: bubble.focusThought()
            TextField {
                id: thoughtField
                objectName: "thoughtField"
                Accessible.name: "想法"
                Layout.minimumWidth: 220
                placeholderText: "写一句想法…"
                text: bubble.thought
                font: Tokens.lsBody
                color: Tokens.lsTextPrimary
                placeholderTextColor: Tokens.lsTextMuted
                background: Rectangle {
                    radius: 6
                    color: Tokens.lsBgOverlay
                    border.width: 1
                    border.color: thoughtField.activeFocus ? Tokens.lsAccentBorder : Tokens.lsBorderDefault
                }
                onTextEdited: bubble.thought = thoughtField.text
            }
            Button {
                id: saveThought
                objectName: "saveThoughtButton"
                text: "保存"
                enabled: bubble.panel ? bubble.panel.isNonBlank(bubble.thought) : false
                contentItem: Text {
                    text: saveThought.text
                    textFormat: Text.PlainText
                    font: Tokens.lsBody
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: Tokens.lsAccentFill
                    opacity: saveThought.enabled ? 1 : 0.45
                }
                onClicked: bubble.saveHighlight(bubble.thought)
            }
            Button {
                id: cancelThought
                objectName: "cancelThoughtButton"
                text: "取消"
                contentItem: Text {
                    text: cancelThought.text
                    textFormat: Text.PlainText
                    font: Tokens.lsBody
                    color: Tokens.lsTextPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: cancelThought.hovered ? Tokens.lsBgHover : "transparent"
                    border.width: 1
                    border.color: Tokens.lsBorderDefault
                }
                onClicked: bubble.setWriting(false)
            }
        }
    }
}
