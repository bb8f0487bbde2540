pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The composer bar: the question field (Return sends, Shift+Return breaks the line) and the send
// button, which is the stop button while an answer streams.
Rectangle {
    id: composer

    required property var view   // AskAiViewModel
    property alias field: field

    color: Tokens.lsBgReader
    implicitHeight: Math.max(44, bar.implicitHeight + 20) + 1

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Tokens.lsBorderSubtle
        opacity: 0.7
    }
    RowLayout {
        id: bar
        anchors.fill: parent
        anchors.topMargin: 11
        anchors.bottomMargin: 10
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10

        ScrollView {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            Layout.preferredHeight: Math.min(field.implicitHeight, field.font.pixelSize * 1.4 * 8 + 20)
            FormTextArea {
                id: field
                objectName: "questionField"
                Accessible.name: "向 AI 提问"
                placeholderText: composer.view.inputPlaceholder
                placeholderTextColor: Tokens.lsTextMuted
                text: composer.view.question
                textFormat: TextEdit.PlainText
                wrapMode: TextArea.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 15
                color: Tokens.lsTextPrimary
                leftPadding: 4
                rightPadding: 4
                topPadding: 10
                bottomPadding: 10
                background: Rectangle {
                    color: "transparent"
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: field.activeFocus ? Tokens.lsAccent : Tokens.lsBorderSubtle
                        opacity: field.activeFocus ? 0.35 : 0.5
                    }
                }
                onTextChanged: composer.view.question = field.text
                onActiveFocusChanged: composer.view.questionFocusChanged(field.activeFocus)
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    composer.view.send()
                }
                Keys.onEnterPressed: composer.view.send()
            }
        }
        AbstractButton {
            id: trailing
            objectName: composer.view.loading ? "stopButton" : "sendButton"
            Layout.alignment: Qt.AlignBottom
            implicitWidth: 34
            implicitHeight: 34
            hoverEnabled: true
            enabled: composer.view.loading || composer.view.canSend
            ToolTip.visible: trailing.hovered
            ToolTip.text: composer.view.loading ? "停止" : "发送"
            Accessible.name: ToolTip.text
            background: Rectangle {
                radius: 17
                color: trailing.enabled ? Tokens.lsAccentFill : Tokens.lsBgOverlay
                border.width: trailing.enabled ? 0 : 1
                border.color: Tokens.lsBorderSubtle
                Behavior on color { ColorAnimation { duration: Tokens.lsFast } }
            }
            contentItem: AskAiSymbol {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                name: composer.view.loading ? "stop.fill" : "paperplane.fill"
                size: 13
                font.weight: Font.DemiBold
                color: trailing.enabled ? "white" : Tokens.lsTextMuted
            }
            onClicked: composer.view.loading ? composer.view.stop() : composer.view.send()
        }
    }
}
