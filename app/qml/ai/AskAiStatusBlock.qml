import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A status block of the transcript: a symbol, a title and message, at most one action, and a bar
// along the leading edge in the block's tint.
Item {
    id: block

    property color tint: Tokens.lsAccent
    property real barOpacity: 0.35
    property string symbol: "exclamationmark.triangle.fill"
    property string title
    property string message
    property string actionLabel
    property string actionSymbol
    property bool actionProminent: false
    signal actionTriggered()

    implicitHeight: body.implicitHeight + 16

    Rectangle {
        width: 2
        height: parent.height
        color: block.tint
        opacity: block.barOpacity
    }
    RowLayout {
        id: body
        x: 12
        y: 8
        width: parent.width - 12
        spacing: 8
        AskAiSymbol {
            Layout.alignment: Qt.AlignTop
            name: block.symbol
            size: 13
            color: block.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: block.title.length > 0
                Layout.fillWidth: true
                text: block.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.lsHeadline
                color: Tokens.lsTextPrimary
            }
            Text {
                objectName: "statusMessage"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: block.message.length > 0
                Layout.fillWidth: true
                text: block.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.lsBody
                color: block.title.length > 0 ? Tokens.lsTextMuted : Tokens.lsTextPrimary
            }
            Button {
                id: action
                objectName: "statusAction"
                visible: block.actionLabel.length > 0
                padding: 4
                leftPadding: 10
                rightPadding: 10
                text: block.actionLabel
                Accessible.name: block.actionLabel
                contentItem: RowLayout {
                    spacing: 4
                    AskAiSymbol {
                        name: block.actionSymbol
                        size: 11
                        color: block.actionProminent ? "white" : Tokens.lsTextPrimary
                    }
                    Text {
                        text: action.text
                        textFormat: Text.PlainText
                        font: Tokens.lsCaption
                        color: block.actionProminent ? "white" : Tokens.lsTextPrimary
                    }
                }
                background: Rectangle {
                    radius: 5
                    color: block.actionProminent ? Tokens.lsAccentFill : (action.hovered ? Tokens.lsBgHover : "transparent")
                    border.width: block.actionProminent ? 0 : 1
                    border.color: Tokens.lsBorderDefault
                }
                onClicked: block.actionTriggered()
            }
        }
    }
}
