pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell
import Tindrel.Notes

// One transcript row: a numbered question with its quoted selection, or an answer with its
// Markdown, the interruption line, the save-as-excerpt star and the follow-up questions.
ColumnLayout {
    id: row

    required property int index
    required property bool isUser
    required property string anchor
    required property string label
    required property string quote
    required property int quoteLines
    required property string content
    required property bool interrupted
    required property var followUps
    required property bool saved
    required property bool starEnabled
    property real bodySize: 18
    property real lineSpacing: 13

    signal saveRequested(int index)
    signal followUpChosen(string question)

    objectName: row.anchor
    spacing: row.isUser ? 8 : 10

    // Plain texts and read-only edits are not read out by their text: each is named as a text,
    // as the answer's blocks are.
    Text {
        text: row.label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Tokens.lsTextSecondary
    }

    // The question.
    Text {
        visible: row.isUser && row.quote.length > 0
        Layout.fillWidth: true
        text: row.quote
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        maximumLineCount: row.quoteLines > 0 ? row.quoteLines : 1000
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        font: Tokens.lsCaption
        color: Tokens.lsTextSecondary
    }
    TextEdit {
        visible: row.isUser
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        text: row.isUser ? row.content : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.family: Tokens.fontFamily
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Tokens.lsTextPrimary
        selectionColor: Tokens.lsAccentSubtle
        selectedTextColor: Tokens.lsTextPrimary
    }
    Rectangle {
        visible: row.isUser
        Layout.fillWidth: true
        Layout.topMargin: 6
        height: 1
        color: Tokens.lsBorderSubtle
        opacity: 0.75
    }

    // The answer.
    // Drawn by the notes' Markdown view: escaped text, links only over http and https.
    MarkdownView {
        objectName: "answerMarkdown"
        visible: !row.isUser
        Layout.fillWidth: true
        text: row.isUser ? "" : row.content
        bodySize: row.bodySize
        lineSpacing: row.lineSpacing
        blockSpacing: 18
        headingTopPadding: 22
        headingBottomPadding: 10
        listItemSpacing: 10
        selectable: true
    }
    Text {
        visible: !row.isUser && row.interrupted
        text: "⏹ 回答被中断"
        Accessible.role: Accessible.StaticText
        Accessible.name: "回答被中断"
        font: Tokens.lsCaption
        color: Tokens.lsTextMuted
    }
    AbstractButton {
        id: star
        objectName: "starButton"
        visible: !row.isUser
        enabled: row.starEnabled
        hoverEnabled: true
        ToolTip.visible: star.hovered
        ToolTip.text: row.saved ? "已存进摘抄库" : "把这条 AI 回答存进摘抄库"
        Accessible.name: star.text
        text: row.saved ? "已存摘抄" : "存为摘抄"
        opacity: star.enabled ? 1 : 0.5
        background: Item {}
        contentItem: RowLayout {
            spacing: 4
            AskAiSymbol {
                name: row.saved ? "star.fill" : "star"
                size: 11
                color: row.saved ? Tokens.lsAccent : Tokens.lsTextMuted
            }
            Text {
                text: star.text
                textFormat: Text.PlainText
                font: Tokens.lsCaption
                color: row.saved ? Tokens.lsAccent : Tokens.lsTextMuted
            }
        }
        onClicked: row.saveRequested(row.index)
    }
    ColumnLayout {
        visible: !row.isUser && row.followUps.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 8
        Repeater {
            model: row.isUser ? [] : row.followUps
            AbstractButton {
                id: followUp
                required property string modelData
                objectName: "followUpButton"
                Layout.fillWidth: true
                Accessible.name: followUp.modelData
                background: Item {}
                contentItem: RowLayout {
                    spacing: 6
                    AskAiSymbol {
                        Layout.alignment: Qt.AlignTop
                        name: "arrow.turn.down.right"
                        size: 11
                        color: Tokens.lsTextMuted
                    }
                    Text {
                        Layout.fillWidth: true
                        text: followUp.modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.lsBody
                        color: followUp.hovered ? Tokens.lsAccent : Tokens.lsTextPrimary
                    }
                }
                onClicked: row.followUpChosen(followUp.modelData)
            }
        }
    }
}
