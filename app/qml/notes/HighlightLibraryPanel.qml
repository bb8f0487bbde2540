pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The highlight library's content inside its sheet card: the selection bar, search and topic
// filters, the mode switch, the rows or article cards (or an empty state) and the export status;
// a spinner until the highlights are read, or the failure to read them.
Rectangle {
    id: panel

    required property var library   // HighlightLibraryModel

    // The first rows in sight are built a few at a time, a frame apart: built at once they held
    // up the library's first frame. Once they are, rows are built as the list needs them.
    property int builtRows: 0
    property bool rowsStaged: false
    readonly property int rowsPerStep: 3

    implicitHeight: column.implicitHeight
    color: Tokens.lsBgDrawer

    Timer {
        interval: 16
        repeat: true
        running: !panel.rowsStaged && rows.visible && rows.count > 0
        onTriggered: {
            panel.builtRows += panel.rowsPerStep
            const last = rows.indexAt(1, rows.contentY + rows.height - 1)
            if (panel.builtRows >= rows.count || (last >= 0 && panel.builtRows > last + panel.rowsPerStep))
                panel.rowsStaged = true
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // The bar, the failure and the empty state are built when they show: the first opening
        // builds only what it shows.
        Repeater {
            model: panel.library.showsSelectionBar ? 1 : 0
            RowLayout {
                objectName: "highlightSelectionBar"
                visible: panel.library.showsSelectionBar
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 10
                Layout.bottomMargin: 4
                Item { Layout.fillWidth: true }
                Button {
                    id: batchButton
                    objectName: "highlightBatchExport"
                    text: panel.library.selectionBarLabel
                    enabled: !panel.library.exporting
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    onClicked: panel.library.batchExport()
                    contentItem: Text {
                        text: batchButton.text
                        textFormat: Text.PlainText
                        font: batchButton.font
                        color: Tokens.isDark ? Tokens.lsTextPrimary : "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitHeight: 24
                        radius: 6
                        color: Tokens.lsAccentFill
                        opacity: batchButton.enabled ? 1 : 0.5
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 6
            TextField {
                objectName: "highlightSearchField"
                Accessible.name: "搜索摘抄"
                Layout.fillWidth: true
                placeholderText: "搜索摘抄"
                text: panel.library.searchText
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: Tokens.lsTextPrimary
                placeholderTextColor: Tokens.lsTextMuted
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: Tokens.lsBgOverlay
                    border.color: Tokens.lsBorderDefault
                }
                onTextEdited: panel.library.searchText = text
            }
            ComboBox {
                id: topicMenu
                objectName: "highlightTopicMenu"
                Accessible.name: "主题"
                Layout.preferredWidth: 140
                palette.button: Tokens.lsBgOverlay
                palette.buttonText: Tokens.lsTextPrimary
                palette.window: Tokens.lsBgOverlay
                palette.base: Tokens.lsBgOverlay
                palette.text: Tokens.lsTextPrimary
                palette.windowText: Tokens.lsTextPrimary
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                model: ["全部主题"].concat(panel.library.topics)
                currentIndex: panel.library.topicMenuIndex
                // The topic that filters, also one the menu no longer lists.
                displayText: "主题：" + (panel.library.topicFilter.length === 0 ? "全部主题" : panel.library.topicFilter)
                onActivated: index => panel.library.topicFilter = index === 0 ? "" : panel.library.topics[index - 1]
                // Topics may be an AI's suggestion: the list draws them as plain text.
                delegate: ItemDelegate {
                    id: topicEntry
                    required property string modelData
                    required property int index
                    width: ListView.view.width
                    // Read by screen readers; the entry draws its own text.
                    text: topicEntry.modelData
                    highlighted: topicMenu.highlightedIndex === topicEntry.index
                    contentItem: Text {
                        text: topicEntry.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        font.weight: topicMenu.currentIndex === topicEntry.index ? Font.DemiBold : Font.Normal
                        color: Tokens.lsTextPrimary
                    }
                }
            }
        }

        TabBar {
            objectName: "highlightModeSwitch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            currentIndex: panel.library.byArticle ? 1 : 0
            background: Rectangle { color: Tokens.lsBgHover; radius: 6 }
            // Built in order with the bar: tabs made by a repeater over several frames could come in
            // out of order and move the current one.
            SegmentTab {
                objectName: "highlightByTimeTab"
                text: panel.library.modes[0]
                onClicked: panel.library.byArticle = false
            }
            SegmentTab {
                objectName: "highlightByArticleTab"
                text: panel.library.modes[1]
                onClicked: panel.library.byArticle = true
            }
        }

        BusyIndicator {
            objectName: "highlightLoading"
            Accessible.name: "正在载入"
            visible: panel.library.loadState === "loading"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 60
            Layout.bottomMargin: 60
        }

        Repeater {
            model: panel.library.loadState === "failed" ? 1 : 0
            ColumnLayout {
                objectName: "highlightLoadFailed"
                visible: panel.library.loadState === "failed"
                Layout.fillWidth: true
                Layout.preferredHeight: 440
                Layout.margins: 22
                spacing: 12
                Item { Layout.fillHeight: true }
                Text {
                    objectName: "highlightLoadFailedText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.alignment: Qt.AlignHCenter
                    text: "无法读取摘抄，请稍后重试"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    color: Tokens.lsTextSecondary
                }
                Button {
                    objectName: "highlightRetry"
                    Accessible.name: "重试"
                    Layout.alignment: Qt.AlignHCenter
                    text: "重试"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    onClicked: panel.library.reload()
                }
                Item { Layout.fillHeight: true }
            }
        }

        Repeater {
            model: panel.library.showsEmptyState ? 1 : 0
            ColumnLayout {
                objectName: "highlightEmptyState"
                visible: panel.library.showsEmptyState
                Layout.fillWidth: true
                Layout.preferredHeight: 440
                Layout.margins: 22
                spacing: 12
                Item { Layout.fillHeight: true }
                NotesSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: panel.library.emptySymbol
                    size: 28
                    color: Tokens.lsTextMuted
                }
                Text {
                    objectName: "highlightEmptyTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.alignment: Qt.AlignHCenter
                    text: panel.library.emptyTitle
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: panel.library.emptyMessage
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: Tokens.lsTextMuted
                }
                Button {
                    objectName: "highlightClearFilters"
                    visible: panel.library.emptyActionLabel.length > 0
                    Layout.alignment: Qt.AlignHCenter
                    text: "⊗ " + panel.library.emptyActionLabel
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    onClicked: panel.library.clearFilters()
                }
                Item { Layout.fillHeight: true }
            }
        }

        ListView {
            id: rows
            objectName: "highlightRows"
            visible: panel.library.loadState === "loaded" && !panel.library.showsEmptyState && !panel.library.byArticle
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(440, Math.min(contentHeight, 640))
            clip: true
            model: panel.library
            delegate: HighlightLibraryRow {
                width: rows.width
                library: panel.library
                built: panel.rowsStaged || index < panel.builtRows
            }
        }

        ListView {
            id: cards
            objectName: "highlightCards"
            visible: panel.library.loadState === "loaded" && !panel.library.showsEmptyState && panel.library.byArticle
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(440, Math.min(contentHeight, 640))
            clip: true
            model: panel.library.cards
            delegate: ArticleHighlightGroupCard {
                width: cards.width
                library: panel.library
            }
        }

        Text {
            objectName: "highlightExportStatus"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: panel.library.exportStatus.length > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            text: panel.library.exportStatus
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: panel.library.exportStatusIsFailure ? Tokens.lsDanger : Tokens.lsSuccess
        }
    }
}
