pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// One highlight of the library: its article's title with the actions, the excerpt, the note, and
// the topic and usage; a click selects, the context menu offers the same actions.
Rectangle {
    id: row
    objectName: "highlightRow"

    required property var library
    required property int index
    required property string title
    required property string excerpt
    required property string note
    required property string topic
    required property string usage
    required property bool isExported
    required property var actions
    required property bool selected

    // The badge and the action buttons beside the title, reckoned here so that the title is laid
    // out at its final width.
    readonly property real actionsWidth: row.actions.length * 28 - 6 + (row.isExported ? 24 : 0)

    // Whether the row's content is built; until then the row keeps a row's usual room.
    property bool built: true
    property real contentHeight: 0

    implicitHeight: row.built ? row.contentHeight + 8 : 64
    color: row.selected ? Tokens.lsBgSelected : "transparent"
    // Its texts are plain texts, outside the accessible tree: a screen reader hears the row as its
    // excerpt, with its article and note, round the row's actions.
    Accessible.role: Accessible.ListItem
    Accessible.name: row.excerpt
    Accessible.description: row.title + (row.note.length > 0 ? "，" + row.note : "") + (row.isExported ? "，已导出" : "")
    Accessible.selectable: true
    Accessible.selected: row.selected

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                menuComponent.createObject(row).popup()
                return
            }
            row.library.select(row.index, (mouse.modifiers & Qt.ControlModifier) !== 0,
                               (mouse.modifiers & Qt.ShiftModifier) !== 0)
        }
    }

    // Made at the right click and gone when it closes: a menu in every row made the library's
    // first frame build dozens of controls nobody opened.
    Component {
        id: menuComponent
        Menu {
            id: menu
            onClosed: menu.destroy()
            Repeater {
                model: row.actions
                MenuItem {
                    required property var modelData
                    objectName: "highlightRowMenuItem_" + modelData.kind
                    text: modelData.label
                    font.family: Tokens.fontFamily
                    onTriggered: row.library.perform(modelData.kind, row.index)
                }
            }
        }
    }

    Repeater {
        model: row.built ? 1 : 0
        // Positioners and widths known from the start: each text is laid out once, at its width,
        // where layouts laid it out again after sizing it.
        Column {
            id: content
            x: 12
            y: 4
            width: row.width - 24
            spacing: 4
            Binding { target: row; property: "contentHeight"; value: content.height }

            Item {
                width: content.width
                height: Math.max(titleText.implicitHeight, actionsRow.height)
                Text {
                    id: titleText
                    width: content.width - row.actionsWidth - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Row {
                    id: actionsRow
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    // A frame around the glyph takes the pointer: a text item drops hover events.
                    Item {
                        objectName: "exportedBadge"
                        visible: row.isExported
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        ToolTip.visible: exportedHover.hovered
                        ToolTip.text: "已导出"
                        HoverHandler { id: exportedHover }
                        NotesSymbol {
                            anchors.centerIn: parent
                            name: "checkmark.circle.fill"
                            size: 10
                            color: Tokens.lsSuccess
                        }
                    }
                    Repeater {
                        model: row.actions
                        AbstractButton {
                            id: actionButton
                            required property var modelData
                            objectName: "highlightRowAction_" + modelData.kind
                            width: 22
                            height: 22
                            hoverEnabled: true
                            Accessible.name: modelData.label
                            ToolTip.visible: hovered
                            ToolTip.text: modelData.label
                            contentItem: NotesSymbol {
                                name: actionButton.modelData.systemImage
                                size: 12
                                font.weight: Font.DemiBold
                                color: actionButton.modelData.kind === "jumpToSource" ? Tokens.lsAccent : Tokens.lsTextMuted
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: row.library.perform(modelData.kind, row.index)
                        }
                    }
                }
            }
            Text {
                width: content.width
                text: row.excerpt
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Tokens.lsTextPrimary
            }
            Text {
                visible: row.note.length > 0
                width: content.width
                text: row.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsAccent
            }
            Row {
                spacing: 8
                Text {
                    visible: row.topic.length > 0
                    text: row.topic
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 10
                    color: Tokens.lsTextMuted
                }
                Text {
                    text: row.usage
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 10
                    color: Tokens.lsTextMuted
                }
            }
        }
    }
}
