pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The recently-removed panel's content (the hosting sheet card gives title and close button):
// a batch toolbar and the removed articles of the last 30 days with restore and permanent removal,
// a spinner until they are read, or the failure to read them.
Item {
    id: panel

    required property var removed   // RecentlyRemovedModel

    // The toolbar and the list, margins included; a long list scrolls within its own height.
    implicitHeight: panel.removed.isEmpty ? 200 : listed.implicitHeight
    // The most the sheet gives the panel; the list scrolls within what is left of it.
    property real heightLimit: Infinity
    Component.onCompleted: panel.removed.reload()

    // The first rows in sight get their controls a few at a time, a frame apart: built at once, the
    // buttons of a long list held up the first frame. Until then a row keeps a built row's room.
    property int builtRows: 0
    property bool rowsStaged: false
    readonly property int rowsPerStep: 3
    property real builtRowHeight: 49

    Timer {
        interval: 16
        repeat: true
        running: !panel.rowsStaged && list.visible && list.count > 0
        onTriggered: {
            panel.builtRows += panel.rowsPerStep
            const last = list.indexAt(1, list.contentY + list.height - 1)
            if (panel.builtRows >= list.count || (last >= 0 && panel.builtRows > last + panel.rowsPerStep))
                panel.rowsStaged = true
        }
    }

    BusyIndicator {
        objectName: "removedLoading"
        Accessible.name: "正在载入"
        anchors.centerIn: parent
        visible: panel.removed.state === "loading"
        running: visible
    }

    Text {
        objectName: "removedFailed"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.centerIn: parent
        visible: panel.removed.state === "failed"
        text: "无法读取最近移除的文章，请稍后重试"
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Tokens.lsTextSecondary
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: panel.removed.state === "empty"
        spacing: 8
        LibrarySymbol { Layout.alignment: Qt.AlignHCenter; name: "trash"; size: 28; color: Tokens.lsTextMuted }
        Text {
            objectName: "removedEmpty"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "最近 30 天没有移除的文章"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Tokens.lsTextSecondary
        }
    }

    ColumnLayout {
        id: listed
        anchors.fill: parent
        visible: !panel.removed.isEmpty
        spacing: 0

        RowLayout {
            id: toolbar
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 10
            AbstractButton {
                objectName: "selectAll"
                Accessible.name: "全选"
                contentItem: LibrarySymbol {
                    name: panel.removed.allSelected ? "checkmark.square.fill" : "square"
                    size: 14
                    color: Tokens.lsTextSecondary
                }
                background: Item {}
                onClicked: panel.removed.toggleSelectAll()
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: panel.removed.selectionLabel
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: panel.removed.selectedCount > 0 ? Tokens.lsTextSecondary : Tokens.lsTextMuted
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "removeSelected"
                visible: panel.removed.selectedCount > 0
                text: "彻底移除"
                palette.buttonText: Tokens.lsDanger
                onClicked: panel.removed.requestRemovalOfSelection()
            }
            Button {
                objectName: "removeAll"
                text: "全部清空"
                palette.buttonText: Tokens.lsDanger
                onClicked: panel.removed.requestRemovalOfAll()
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Tokens.lsBorderSubtle }

        ListView {
            id: list
            objectName: "removedList"
            Layout.fillWidth: true
            // Its rows up to what the sheet holds (it scrolls past that, making only the rows in
            // sight), and any room the panel has beyond them, so that the toolbar stays on top.
            readonly property real tallest: 520
            Layout.preferredHeight: Math.min(list.contentHeight, list.tallest)
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            // The last row clear of the card's rounded edge.
            Layout.bottomMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Against the limits (its own, or the sheet's), not against its height while its rows are
            // being made and laid out: that would flash the bar at every opening.
            ScrollBar.vertical: ScrollBar {
                objectName: "removedListScrollBar"
                policy: list.contentHeight > list.tallest || listed.implicitHeight > panel.heightLimit
                        ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            model: panel.removed
            delegate: Item {
                id: row
                objectName: "removedRow"
                Accessible.role: Accessible.ListItem
                Accessible.name: row.title
                Accessible.description: row.removedAgo
                required property int index
                required property var articleId
                required property string title
                required property string removedAgo
                required property bool checked
                readonly property bool built: panel.rowsStaged || row.index < panel.builtRows
                property real contentHeight: 0
                width: ListView.view.width
                height: row.built && row.contentHeight > 0 ? row.contentHeight : panel.builtRowHeight

                Repeater {
                    model: row.built ? 1 : 0
                    ColumnLayout {
                        id: content
                        width: row.width
                        spacing: 0
                        Binding { target: row; property: "contentHeight"; value: content.implicitHeight }
                        onImplicitHeightChanged: if (content.implicitHeight > 0) panel.builtRowHeight = content.implicitHeight
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            spacing: 10
                            AbstractButton {
                                objectName: "removedRowCheck"
                                Accessible.name: "选择 " + row.title
                                contentItem: LibrarySymbol {
                                    name: row.checked ? "checkmark.square.fill" : "square"
                                    size: 14
                                    color: Tokens.lsTextSecondary
                                }
                                background: Item {}
                                onClicked: panel.removed.toggleSelection(row.articleId)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    objectName: "removedRowTitle"
                                    Layout.fillWidth: true
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: Tokens.lsTextPrimary
                                }
                                Text {
                                    text: row.removedAgo
                                    textFormat: Text.PlainText
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: 11
                                    color: Tokens.lsTextMuted
                                }
                            }
                            Button {
                                objectName: "removedRowRestore"
                                text: "恢复"
                                onClicked: panel.removed.restore(row.articleId)
                            }
                            Button {
                                objectName: "removedRowRemove"
                                text: "彻底移除"
                                palette.buttonText: Tokens.lsDanger
                                onClicked: panel.removed.requestRemoval(row.articleId)
                            }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Tokens.lsBorderSubtle }
                    }
                }
            }
        }
    }

    RemovalConfirmDialog {
        objectName: "removedConfirm"
        anchors.centerIn: parent
        visible: panel.removed.showConfirm
        message: panel.removed.confirmTitle
        confirmName: "removedConfirmRemoval"
        cancelName: "removedCancelRemoval"
        onConfirmed: panel.removed.confirm()
        onCancelled: panel.removed.cancel()
    }
}
