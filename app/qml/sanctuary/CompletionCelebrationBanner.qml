pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The success card after an article is completed: the message with its mark, an optional detail
// line and one button per way on ("下一篇" first when there is a next article, then "返回列表").
Rectangle {
    id: banner

    property string message: "读毕"
    property string detail
    property var actions: []   // [{kind: "nextArticle", articleId} | {kind: "returnToList"}]

    signal actionTriggered(var action)

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Tokens.lsSuccessBg
    border.color: Tokens.lsSuccessBorder
    border.width: 1
    Accessible.role: Accessible.Grouping
    Accessible.name: banner.message

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            SanctuarySymbol { name: "checkmark.seal.fill"; size: 14; color: Tokens.lsSuccess; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: banner.message
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: Tokens.lsTextPrimary
            }
        }
        Text {
            objectName: "celebrationDetail"
            visible: banner.detail.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: banner.detail
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Tokens.lsTextSecondary
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: banner.actions
                Button {
                    id: button
                    required property var modelData
                    readonly property bool next: button.modelData.kind === "nextArticle"
                    objectName: button.next ? "nextArticleButton" : "returnToListButton"
                    text: (button.next ? "下一篇 →" : "☰ 返回列表")
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    padding: 6
                    onClicked: banner.actionTriggered(button.modelData)
                }
            }
        }
    }
}
