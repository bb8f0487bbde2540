pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The drawer's header: what the answers are based on (with an explanation on the info button),
// the overflow menu with the quota line, export and clearing, and the close button.
Rectangle {
    id: header

    required property var panel   // AiFloatingPanelModel

    color: Tokens.lsBgReader
    implicitHeight: 46

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        spacing: 8

        AskAiSymbol { name: "text.bubble"; size: 14; color: Tokens.lsAccent }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "问 AI"
            font: Tokens.lsHeadline
            color: Tokens.lsTextPrimary
        }
        Text {
            id: badge
            objectName: "badgeLabel"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: header.panel.badgeLabel
            textFormat: Text.PlainText
            font: Tokens.lsCaption
            color: Tokens.lsTextMuted
            elide: Text.ElideRight
            Layout.maximumWidth: 160
            HoverHandler { id: badgeHover }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: header.panel.badgeTooltip
        }
        AbstractButton {
            id: info
            objectName: "badgeInfoButton"
            hoverEnabled: true
            padding: 2
            ToolTip.visible: info.hovered && !popover.visible
            ToolTip.text: header.panel.badgeTooltip
            Accessible.name: header.panel.badgeTooltip
            background: Item {}
            contentItem: AskAiSymbol { name: "info.circle"; size: 12; color: Tokens.lsTextSecondary }
            onClicked: popover.visible ? popover.close() : popover.open()

            Popup {
                id: popover
                objectName: "badgePopover"
                y: info.height + 6
                x: -20
                width: 264
                padding: 12
                background: Rectangle {
                    radius: 8
                    color: Tokens.lsBgElevated
                    border.width: 1
                    border.color: Tokens.lsBorderElevated
                }
                contentItem: ColumnLayout {
                    spacing: 6
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: header.panel.badgeLabel
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: Tokens.lsBody.pixelSize
                        font.weight: Font.DemiBold
                        color: Tokens.lsTextPrimary
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.preferredWidth: 240
                        text: header.panel.badgeExplanation
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.lsCaption
                        color: Tokens.lsTextSecondary
                    }
                }
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
        AbstractButton {
            id: more
            objectName: "overflowButton"
            hoverEnabled: true
            padding: 3
            // Nothing to offer yet (no quota line, no conversation): the button rests instead of
            // opening an empty menu.
            enabled: header.panel.hasOverflowItems
            ToolTip.visible: more.hovered && !menu.visible
            ToolTip.text: "更多"
            Accessible.name: "更多"
            background: Item {}
            contentItem: AskAiSymbol {
                name: "ellipsis.circle"
                size: 15
                color: Tokens.lsTextSecondary
                opacity: more.enabled ? 1 : 0.4
            }
            onClicked: menu.popup(more, 0, more.height + 4)

            Menu {
                id: menu
                objectName: "overflowMenu"
                MenuItem {
                    objectName: "quotaItem"
                    visible: header.panel.quotaLine.length > 0
                    height: visible ? implicitHeight : 0
                    enabled: false
                    text: header.panel.quotaLine
                }
                MenuItem {
                    objectName: "exportItem"
                    visible: header.panel.showConversationActions
                    height: visible ? implicitHeight : 0
                    enabled: header.panel.conversationActionsEnabled
                    text: "⇪  导出对话"
                    onTriggered: header.panel.exportConversation()
                }
                MenuItem {
                    objectName: "clearItem"
                    visible: header.panel.showConversationActions
                    height: visible ? implicitHeight : 0
                    enabled: header.panel.conversationActionsEnabled
                    text: "清空对话"
                    palette.windowText: Tokens.lsDanger
                    onTriggered: clearConfirm.open()
                }
            }
        }
        CloseIconButton {
            objectName: "closeButton"
            help: "关闭 (Esc)"
            onClicked: header.panel.close()
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Tokens.lsBorderSubtle
    }

    // Clearing deletes the stored conversation; one stray click must not do that.
    Dialog {
        id: clearConfirm
        objectName: "clearConfirm"
        x: (header.width - clearConfirm.width) / 2
        y: header.height + 40
        modal: true
        title: "清空这篇文章的 AI 对话？"
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: {
            clearConfirm.standardButton(Dialog.Ok).text = "清空"
            clearConfirm.standardButton(Dialog.Cancel).text = "取消"
        }
        Text {
            objectName: "clearConfirmMessage"
            text: "已保存的问答会被删除，无法恢复。"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Tokens.lsBody
            color: Tokens.lsTextSecondary
        }
        onAccepted: header.panel.clearConversation()
    }
}
