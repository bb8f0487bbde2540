import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// Over a text selection: ask the AI about it, keep it as an excerpt (optionally with a thought
// typed here), or let it go.
Rectangle {
    id: bubble

    required property ReaderPaneModel pane

    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Tokens.lsBgElevated
    border.width: 1
    border.color: Tokens.lsBorderElevated

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        TextField {
            id: thought
            objectName: "thoughtField"
            visible: bubble.pane.isWritingThought
            Layout.fillWidth: true
            placeholderText: "写下你的想法（可选）"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ReaderActionButton {
                objectName: "bubbleAskAi"
                label: "问 AI"
                onClicked: bubble.pane.askAiAboutSelection()
            }
            ReaderActionButton {
                objectName: "bubbleThought"
                visible: !bubble.pane.isWritingThought
                label: "写想法"
                onClicked: bubble.pane.isWritingThought = true
            }
            Item {
                Layout.fillWidth: true
            }
            ReaderActionButton {
                objectName: "bubbleSave"
                label: "存摘抄"
                tint: Tokens.lsAccent
                onClicked: {
                    bubble.pane.saveSelectionAsHighlight(thought.text)
                    thought.text = ""
                }
            }
            ReaderActionButton {
                objectName: "bubbleDismiss"
                label: "✕"
                help: "关闭"
                onClicked: {
                    thought.text = ""
                    bubble.pane.dismissSelection()
                }
            }
        }
    }
}
