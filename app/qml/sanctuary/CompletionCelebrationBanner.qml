pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The success card after an article is completed: the message with its mark, an optional detail
// line and one button per way on ("下一篇" first when there is a next article, then "返回列表").
Item {
    id: banner

    property string message: "读毕"
    property string detail
    property string systemImage: "checkmark.seal.fill"
    property var actions: []   // [{kind: "nextArticle", articleId} | {kind: "returnToList"}]

    // The pressed button's action and its place in `actions`.
    signal actionTriggered(var action, int index)

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: banner.message

    // A soft shadow, 4 down and blurred about 12.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 3
            x: -spread
            y: 4 - spread
            width: card.width + 2 * spread
            height: card.height + 2 * spread
            radius: 12 + spread
            color: Tokens.lsBgScrim
            opacity: 0.16 - index * 0.05
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        implicitWidth: column.implicitWidth + 32
        implicitHeight: column.implicitHeight + 20
        radius: 12
        color: Tokens.lsSuccessBg
        border.color: Tokens.lsSuccessBorder
        border.width: 1

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 8

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                SanctuarySymbol {
                    name: banner.systemImage
                    size: 14
                    font.weight: Font.DemiBold
                    color: Tokens.lsSuccess
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "celebrationMessage"
                    text: banner.message
                    textFormat: Text.PlainText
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
                textFormat: Text.PlainText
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
                        required property int index
                        readonly property bool next: button.modelData.kind === "nextArticle"
                        objectName: button.next ? "nextArticleButton" : "returnToListButton"
                        text: button.next ? "下一篇" : "返回列表"
                        Accessible.name: button.text
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        padding: 6
                        contentItem: Row {
                            spacing: 4
                            SanctuarySymbol {
                                name: button.next ? "arrow.right" : "sidebar.left"
                                size: 11
                                color: Tokens.lsTextPrimary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: button.text
                                textFormat: Text.PlainText
                                font: button.font
                                color: Tokens.lsTextPrimary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            implicitHeight: 24
                            radius: 6
                            color: button.hovered ? Tokens.lsSurfaceHover : Tokens.lsBgOverlay
                            border.width: 1
                            border.color: Tokens.lsBorderDefault
                        }
                        onClicked: banner.actionTriggered(button.modelData, button.index)
                    }
                }
            }
        }
    }
}
