pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// The answer while it streams: its text as received, one item per row (a paragraph, or a part of
// a long one) so that a delta lays out only the row that grew; before the first text, three
// pulsing dots and the thinking line.
ColumnLayout {
    id: streamingRow

    required property var view   // AskAiViewModel

    objectName: "streaming"
    spacing: 10

    onVisibleChanged: if (streamingRow.visible) streamingRow.view.streamingRowShown()

    Text {
        text: "AI"
        font.family: Tokens.fontFamily
        font.pixelSize: Tokens.lsCaption.pixelSize
        font.weight: Font.Medium
        font.letterSpacing: 0.5
        color: Tokens.lsTextMuted
    }
    Column {
        objectName: "streamingText"
        visible: !streamingRow.view.streaming.isEmpty
        Layout.fillWidth: true
        Repeater {
            model: streamingRow.view.streaming
            Text {
                required property int index
                required property string paragraph
                // A row that goes on with its paragraph follows it without the paragraphs' gap.
                required property bool continues
                width: parent.width
                topPadding: index > 0 && !continues ? streamingRow.view.streamingFontSize : 0
                text: paragraph
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: streamingRow.view.streamingFontSize
                lineHeightMode: Text.FixedHeight
                lineHeight: streamingRow.view.streamingFontSize * 1.2 + streamingRow.view.streamingLineSpacing
                color: Tokens.lsTextPrimary
            }
        }
    }
    RowLayout {
        visible: streamingRow.view.streaming.isEmpty
        spacing: 8
        Repeater {
            model: 3
            Rectangle {
                id: dot
                required property int index
                width: 5
                height: 5
                radius: 2.5
                color: Tokens.lsTextMuted
                // Only while it shows: a running animation keeps the whole window redrawing.
                SequentialAnimation on opacity {
                    running: dot.visible && dot.Window.visibility !== Window.Minimized && !Tokens.reduceMotion
                    loops: Animation.Infinite
                    PauseAnimation { duration: dot.index * 180 }
                    NumberAnimation { from: 0.35; to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1.0; to: 0.35; duration: 700; easing.type: Easing.InOutQuad }
                }
            }
        }
        Text {
            objectName: "thinkingText"
            text: streamingRow.view.thinkingText
            textFormat: Text.PlainText
            font: Tokens.lsCaption
            color: Tokens.lsTextMuted
        }
    }
}
